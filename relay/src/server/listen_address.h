// The address the relay listens on, as given to --listen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct ListenAddress {
  std::string host;  // an IP address or a name; IPv6 without brackets
  int port = 0;      // 0: any free port

  // "host:port", with brackets around an IPv6 host.
  std::string Text() const;

  bool operator==(const ListenAddress&) const = default;
};

// "127.0.0.1:8086", "[::1]:8086" or "localhost:8086"; nothing when the
// host or port is missing or the port is not 0-65535.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);
