#include "encoding/code_page.h"

#include <algorithm>

#include "encoding/code_page_platform.h"

namespace {

// The text's UTF-16 units followed by one zero unit: the first step of both
// conversions. AnsiToUtf16 lays the units out as bytes; AnsiToUtf8 converts
// the units themselves on to UTF-8.
std::vector<std::uint16_t> AnsiToUnits(const Text& text) {
  const int length = static_cast<int>(text.size());
  const int units = std::max(0, AnsiCodePageToUtf16(text.data(), length, nullptr, 0));

  // The extra unit stays zero and terminates the result.
  std::vector<std::uint16_t> wide(static_cast<size_t>(units) + 1, 0);
  AnsiCodePageToUtf16(text.data(), length, wide.data(), units);
  return wide;
}

}  // namespace

Bytes AnsiToUtf16(const Text& text) {
  const std::vector<std::uint16_t> wide = AnsiToUnits(text);
  Bytes buffer(wide.size() * 2);
  for (size_t i = 0; i < wide.size(); ++i) {
    buffer[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
    buffer[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
  }
  return buffer;
}

Bytes AnsiToUtf8(const Text& text) {
  const std::vector<std::uint16_t> units = AnsiToUnits(text);
  const int unitCount = static_cast<int>(units.size());

  const int size = Utf16ToUtf8(units.data(), unitCount, nullptr, 0);
  if (size <= 0) return {};
  std::vector<char> utf8(static_cast<size_t>(size), 0);
  Utf16ToUtf8(units.data(), unitCount, utf8.data(), size);

  // Everything up to and including the first zero byte, which the zero unit
  // converts to; without a zero byte the conversion went wrong.
  const auto zero = std::find(utf8.begin(), utf8.end(), '\0');
  if (zero == utf8.end()) return {};
  return Bytes(utf8.begin(), zero + 1);
}
