// Short-link codes: random, so that nobody can walk the table by counting.
#pragma once

#include <string>
#include <string_view>

inline constexpr size_t MinCodeLength = 7;
inline constexpr size_t MaxCodeLength = 32;

// `length` characters of 0-9, A-Z, a-z drawn from the kernel's random
// source without modulo bias; never a path the relay itself serves.
std::string MintCode(size_t length);

// Whether `text` has the shape of a code, minted or brought in by an
// import, a report or a path: 1 to MaxCodeLength of 0-9, A-Z, a-z.
bool IsCode(std::string_view text);
