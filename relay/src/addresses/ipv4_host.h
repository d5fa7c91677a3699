// IPv4 addresses in every spelling a browser takes for a host: dotted
// decimal, but also octal ("0177.0.0.1"), hexadecimal ("0x7f.0.0.1"),
// fewer than four parts ("127.1") and one 32-bit number ("2130706433").
// Browsers send all of these to the same machine, so the relay must see
// them as the one address they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether the last label of `host` (ASCII, lower case; one trailing dot
// allowed) is a number in any of those spellings. Such a host is an IPv4
// address or nothing: browsers never look it up as a name.
bool EndsInNumber(std::string_view host);

// The address that `host` spells, or nothing when it is not a valid IPv4
// address ("256.1.1.1", "1.2.3.4.5", "08.1.1.1").
std::optional<std::uint32_t> ParseIpv4(std::string_view host);

// "a.b.c.d", the one spelling the relay stores and compares.
std::string FormatIpv4(std::uint32_t address);
