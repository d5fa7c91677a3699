#include "addresses/forwarded_client.h"

#include <arpa/inet.h>

#include <vector>

#include "addresses/ipv4_host.h"
#include "addresses/ipv6_host.h"
#include "text/ascii_text.h"

namespace {

constexpr const char* UnreadableForwardedPrefix = "unreadable ";

// The entries of the header from right to left, blanks left out.
std::vector<std::string_view> EntriesFromTheRight(std::string_view header) {
  std::vector<std::string_view> entries;
  while (!header.empty()) {
    const size_t comma = header.rfind(',');
    const size_t start = comma == std::string_view::npos ? 0 : comma + 1;
    const std::string_view entry = TrimAsciiSpace(header.substr(start));
    if (!entry.empty()) entries.push_back(entry);
    header = header.substr(0, comma == std::string_view::npos ? 0 : comma);
  }
  return entries;
}

}  // namespace

std::optional<std::string> CanonicalIpAddress(std::string_view text) {
  if (text.find(':') != std::string_view::npos) {
    const auto address = ParseIpv6(text);
    if (!address) return std::nullopt;
    if (const auto mapped = MappedIpv4(*address)) return FormatIpv4(*mapped);
    return FormatIpv6(*address);
  }
  const std::string copy(text);  // inet_pton wants the end of the text
  in_addr address{};
  if (inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
  return FormatIpv4(ntohl(address.s_addr));
}

std::string ForwardedClient(const std::string& peer, std::string_view forwardedFor,
                            const std::set<std::string>& trustedProxies) {
  std::string client = CanonicalIpAddress(peer).value_or(peer);
  if (!trustedProxies.contains(client)) return client;
  for (const std::string_view entry : EntriesFromTheRight(forwardedFor)) {
    const auto address = CanonicalIpAddress(entry);
    // Marked, so that no reading of it as an address (a lenient one would
    // take "127.1" for loopback) can exempt it from the limits.
    if (!address) return UnreadableForwardedPrefix + std::string(entry);
    client = *address;
    if (!trustedProxies.contains(client)) return client;
  }
  return client;
}
