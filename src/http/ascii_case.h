// Letter case of ASCII only: bytes of 0x80 and above, which begin or end a
// double-byte GBK character, are never letters here.
#pragma once

#include <algorithm>

#include "text.h"

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameAsciiLetter(char a, char b) { return AsciiLower(a) == AsciiLower(b); }

// True when `pattern` stands in `text` at `at`, letter case aside.
inline bool MatchesIgnoringCase(const Text& text, size_t at, const Text& pattern) {
  return at + pattern.size() <= text.size() &&
         std::equal(pattern.begin(), pattern.end(), text.begin() + static_cast<std::ptrdiff_t>(at), SameAsciiLetter);
}
