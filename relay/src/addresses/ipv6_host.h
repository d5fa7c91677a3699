// IPv6 literals of a host ("[...]"), in the one spelling that browsers
// serialise, so that one address is stored and compared as one text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using Ipv6Address = std::array<std::uint8_t, 16>;

// The address `text` (without brackets) spells, or nothing when it is not
// one: eight groups of hexadecimal digits, "::" for a run of zeros, and
// optionally a dotted IPv4 address as the last two groups.
std::optional<Ipv6Address> ParseIpv6(std::string_view text);

// Lower-case groups without leading zeros, the first longest run of two
// or more zero groups as "::"; an IPv4-mapped address as hex groups too
// ("::ffff:7f00:1").
std::string FormatIpv6(const Ipv6Address& address);

// FormatIpv6 in brackets, as the host of an address.
std::string Ipv6Host(const Ipv6Address& address);

// The IPv4 address of an IPv4-mapped one (::ffff:a.b.c.d), which reaches
// the same machine as a.b.c.d does.
std::optional<std::uint32_t> MappedIpv4(const Ipv6Address& address);
