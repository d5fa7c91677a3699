#include "addresses/forwarded_client.h"

#include <arpa/inet.h>

#include <cstdint>
#include <vector>

#include "addresses/ipv4_host.h"
#include "addresses/ipv6_host.h"
#include "core/ascii_text.h"

namespace {

// One word, so that the access log keeps it one field.
constexpr const char* UnreadableForwardedPrefix = "unreadable-";

// A fixed-size stand-in for an entry of any length (64-bit FNV-1a, in hex):
// the limits keep one per client, and a client may write kilobytes. Two
// unreadable entries that collide merely share their limits.
std::string EntryDigest(std::string_view entry) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : entry) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  static const char* hex = "0123456789abcdef";
  std::string digest(16, '0');
  for (size_t i = 16; i-- > 0; hash >>= 4) digest[i] = hex[hash & 0xf];
  return digest;
}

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
    // take "127.1" for loopback) can exempt it from the limits. The
    // unspecified addresses are never a peer's, and would pass for this
    // machine: no proxy that saw a real client writes them.
    if (!address || *address == "0.0.0.0" || *address == "::") return UnreadableForwardedPrefix + EntryDigest(entry);
    client = *address;
    if (!trustedProxies.contains(client)) return client;
  }
  return client;
}
