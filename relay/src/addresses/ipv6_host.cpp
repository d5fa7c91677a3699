/*
 * Reads IPv6 text into sixteen bytes, most significant first, through inet_pton, and writes them
 * back with loops of its own. Spellings that differ only in case, leading zeros or the place of
 * "::" parse to the same bytes and so come out as one text.
 */
#include "addresses/ipv6_host.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

std::uint16_t GroupAt(const Ipv6Address& address, size_t group) {
  return static_cast<std::uint16_t>(address[2 * group] << 8 | address[2 * group + 1]);
}

}  // namespace

std::optional<Ipv6Address> ParseIpv6(std::string_view text) {
  const std::string terminated(text);
  in6_addr parsed;
  if (inet_pton(AF_INET6, terminated.c_str(), &parsed) != 1) return std::nullopt;
  Ipv6Address address;
  std::memcpy(address.data(), &parsed, address.size());
  return address;
}

std::string FormatIpv6(const Ipv6Address& address) {
  // The first longest run of zero groups, if it is two or more long.
  size_t runStart = 8, runLength = 0;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && GroupAt(address, j) == 0) ++j;
    // The strict comparison keeps the earlier of two equal runs: 2001:db8:0:0:1:0:0:1 becomes
    // "2001:db8::1:0:0:1". With no run of two, runStart stays 8, which the writing loop never
    // reaches.
    if (j - i > runLength && j - i >= 2) {
      runStart = i;
      runLength = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < 8; ++i) {
    if (i == runStart) {
      // After an earlier group one colon is already written, so a second completes "::".
      text += i == 0 ? "::" : ":";
      i += runLength - 1;
      continue;
    }
    const std::uint16_t group = GroupAt(address, i);
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (group >> shift) & 0xF;
      // The last digit is written even when zero, so a lone zero group gives "0".
      if (digit == 0 && !started && shift > 0) continue;
      started = true;
      text += Hex[digit];
    }
    if (i < 7) text += ':';
  }
  return text;
}

std::string Ipv6Host(const Ipv6Address& address) {
  std::string host(1, '[');
  host += FormatIpv6(address);
  host += ']';
  return host;
}

std::optional<std::uint32_t> MappedIpv4(const Ipv6Address& address) {
  for (size_t i = 0; i < 10; ++i) {
    if (address[i] != 0) return std::nullopt;
  }
  if (address[10] != 0xFF || address[11] != 0xFF) return std::nullopt;
  return static_cast<std::uint32_t>(address[12]) << 24 | static_cast<std::uint32_t>(address[13]) << 16 |
         static_cast<std::uint32_t>(address[14]) << 8 | address[15];
}
