/*
 * Checks and trims text in its encoded form. One decoder judges the sequence at a given position,
 * and the validity check steps through the text by the lengths it returns. The scans for controls
 * and direction characters only match bytes, so they do not vouch for the encoding themselves.
 */
#include "core/utf8_text.h"

#include <array>
#include <cstdint>

#include "core/ascii_text.h"

namespace {

// Matched whole, since trimming part of a sequence would leave broken UTF-8 behind.
constexpr std::array<std::string_view, 3> WideSpaces = {"\xE3\x80\x80", "\xC2\xA0", "\xEF\xBB\xBF"};

// Length of the white space sequence that `text` starts with, 0 if none.
size_t LeadingSpaceLength(std::string_view text) {
  if (!text.empty() && IsAsciiSpace(text.front())) return 1;
  for (std::string_view space : WideSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

// Length of the white space sequence that `text` ends with, 0 if none.
size_t TrailingSpaceLength(std::string_view text) {
  if (!text.empty() && IsAsciiSpace(text.back())) return 1;
  for (std::string_view space : WideSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

// `at` must be below the size, as the lead byte is read unchecked. On a result of 0 `point` is
// left untouched; a null `point` asks for the length alone.
size_t Utf8SequenceAt(std::string_view text, size_t at, std::uint32_t* point) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  size_t extra;
  std::uint32_t value;
  if (lead < 0x80) {
    if (point != nullptr) *point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    // Reached by a stray continuation byte, by C0 and C1, which could only begin overlong forms,
    // and by F5 and up, which lie past U+10FFFF.
    return 0;
  }
  // Refuses a sequence cut off by the end: at 1 with two more bytes due, a text of 3 bytes is too
  // short.
  if (at + extra >= text.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // Two-byte forms need no test here, as their overlong leads were refused above.
  const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return 0;
  if (point != nullptr) *point = value;
  return extra + 1;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = Utf8SequenceAt(text, i, nullptr);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The result is a view into the caller's text, empty when that is all white space.
std::string_view TrimWhiteSpace(std::string_view text) {
  while (const size_t n = LeadingSpaceLength(text)) text.remove_prefix(n);
  while (const size_t n = TrailingSpaceLength(text)) text.remove_suffix(n);
  return text;
}

bool HasControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // C1 controls are U+0080-U+009F, encoded C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<std::uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool HasDirectionOverride(std::string_view text) {
  // U+202A-U+202E are E2 80 AA to E2 80 AE, U+2066-U+2069 E2 81 A6 to E2 81 A9.
  for (size_t at = text.find('\xE2'); at != std::string_view::npos && at + 2 < text.size();
       at = text.find('\xE2', at + 1)) {
    const auto second = static_cast<std::uint8_t>(text[at + 1]);
    const auto third = static_cast<std::uint8_t>(text[at + 2]);
    if (second == 0x80 && third >= 0xAA && third <= 0xAE) return true;
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
  }
  return false;
}

bool IsPlainLine(std::string_view text) {
  return IsValidUtf8(text) && !HasControlCharacter(text) && !HasDirectionOverride(text);
}
