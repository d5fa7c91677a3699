/*
 * Judges the length before the characters, so that an overlong text is refused without being
 * scanned.
 */
#include "storage/link_code.h"

#include <algorithm>

#include "core/ascii_text.h"

bool IsCode(std::string_view text) {
  return !text.empty() && text.size() <= MaxCodeLength && std::all_of(text.begin(), text.end(), [](char c) {
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
  });
}
