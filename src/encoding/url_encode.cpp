#include "encoding/url_encode.h"

#include <algorithm>
#include <array>

#include "encoding/code_page.h"
#include "encoding/escape_set.h"

namespace {

// Membership by exact byte value, looked up once per byte.
constexpr std::array<bool, 256> MakeEscapeLookup() {
  std::array<bool, 256> lookup{};
  for (std::uint8_t b : EscapeSet) lookup[b] = true;
  return lookup;
}
constexpr std::array<bool, 256> IsEscaped = MakeEscapeLookup();

void AppendEscape(Text& out, std::uint8_t byte) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  out += '%';
  out += Hex[byte >> 4];
  out += Hex[byte & 0x0F];
}

}  // namespace

Text UrlEncode(const Text& text) {
  const size_t length = text.size();
  Text result;
  result.reserve(length);
  size_t i = 0;
  while (i < length) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      // A zero byte cannot occur inside a text; drop one rather than write it.
      if (IsEscaped[b]) AppendEscape(result, b);
      else if (b != 0) result += static_cast<char>(b);
      i += 1;
      continue;
    }
    // The byte after a high byte always belongs to its character, whatever
    // its value; at the very end the high byte stands alone.
    const size_t pieceLength = std::min<size_t>(2, length - i);
    for (std::uint8_t converted : AnsiToUtf8(text.substr(i, pieceLength))) {
      if (converted != 0) AppendEscape(result, converted);
    }
    i += 2;
  }
  return result;
}
