/*
 * Writes a listen address as text and reads one back, bracketing a host that holds a colon so that
 * the port's colon stays distinct.
 */
#include "server/listen_address.h"

#include <charconv>

std::string ListenAddress::Text() const {
  const bool bracket = host.find(':') != std::string::npos;
  return (bracket ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view portText;
  if (text.starts_with('[')) {
    // For "[::1]:8086" `close` is 4, so the host is the 3 characters from 1 and the port starts at
    // 6.
    const size_t close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else {
    const size_t colon = text.rfind(':');
    // A second colon means an unbracketed IPv6 host, where the port cannot be told apart.
    if (colon == std::string_view::npos || text.substr(0, colon).find(':') != std::string_view::npos) {
      return std::nullopt;
    }
    address.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
  }
  // Parsing stops at the first non-digit, so "80x" fails on `end`.
  const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), address.port);
  if (address.host.empty() || portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
      address.port < 0 || address.port > 65535) {
    return std::nullopt;
  }
  return address;
}
