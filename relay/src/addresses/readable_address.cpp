#include "addresses/readable_address.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "addresses/label_scripts.h"
#include "core/ascii_text.h"
#include "core/utf8_text.h"

namespace {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Characters that a reader cannot see, or that reorder or space out what
// follows them: shown decoded they would let one address pass for another.
constexpr std::array<CodePointRange, 24> KeptEscaped = {{
    {0x0080, 0x00A0},    // C1 controls, no-break space
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul fillers
    {0x1680, 0x1680},    // Ogham space
    {0x17B4, 0x17B5},    // Khmer invisible vowels
    {0x180B, 0x180F},    // Mongolian selectors and vowel separator
    {0x2000, 0x200F},    // spaces, zero-width characters, direction marks
    {0x2028, 0x202F},    // line and paragraph separators, embeddings
    {0x205F, 0x206F},    // spaces, invisible operators, isolates
    {0x2800, 0x2800},    // Braille blank
    {0x3000, 0x3000},    // ideographic space
    {0x3164, 0x3164},    // Hangul filler
    {0xD800, 0xDFFF},    // surrogates (never valid UTF-8; for safety)
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFEFF, 0xFEFF},    // byte order mark
    {0xFFA0, 0xFFA0},    // half-width Hangul filler
    {0xFFF0, 0xFFFF},    // specials
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical format controls
    {0xE0000, 0xE0FFF},  // tags, variation selectors supplement
    {0xF0000, 0xFFFFF},  // private use
    {0x100000, 0x10FFFF},
}};

bool KeepsEscaped(std::uint32_t point) {
  for (const CodePointRange& range : KeptEscaped) {
    if (point >= range.first && point <= range.last) return true;
  }
  return false;
}

// The byte of the escape at `at` in `text`, if one is there.
std::optional<std::uint8_t> EscapedByte(std::string_view text, size_t at) {
  if (at + 2 >= text.size()) return std::nullopt;
  if (text[at] != '%' || !IsHexDigit(text[at + 1]) || !IsHexDigit(text[at + 2])) return std::nullopt;
  return static_cast<std::uint8_t>(HexDigitValue(text[at + 1]) * 16 + HexDigitValue(text[at + 2]));
}

// The length of the UTF-8 sequence that `lead` starts, 0 for a byte that
// starts none.
size_t SequenceLength(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::uint32_t CodePointOf(std::string_view sequence) {
  static constexpr std::uint8_t LeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  std::uint32_t point = static_cast<std::uint8_t>(sequence[0]) & LeadMask[sequence.size()];
  for (size_t i = 1; i < sequence.size(); ++i) point = (point << 6) | (static_cast<std::uint8_t>(sequence[i]) & 0x3F);
  return point;
}

// `text` (path, query and fragment) with the escapes of readable
// non-ASCII characters decoded.
std::string DecodeReadableEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = EscapedByte(text, at);
    const size_t length = lead ? SequenceLength(*lead) : 0;
    if (length == 0) {
      out += text[at++];
      continue;
    }
    std::string sequence;
    for (size_t i = 0; i < length; ++i) {
      const auto byte = EscapedByte(text, at + 3 * i);
      if (!byte) break;
      sequence += static_cast<char>(*byte);
    }
    if (sequence.size() == length && IsValidUtf8(sequence) && !KeepsEscaped(CodePointOf(sequence))) {
      out += sequence;
      at += 3 * length;
    } else {
      out.append(text.substr(at, 3));
      at += 3;
    }
  }
  return out;
}

bool HasIdnaLabel(std::string_view host) {
  const std::string lower = LowerAscii(host);
  return lower.starts_with("xn--") || lower.find(".xn--") != std::string::npos;
}

std::vector<std::string_view> LabelsOf(std::string_view host) {
  std::vector<std::string_view> labels;
  for (size_t start = 0;;) {
    const size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

// `host` with each IDNA label in Unicode where its script is safe to read
// (ShowsInUnicode), or as it is when it holds no IDNA label or is no valid
// IDNA.
std::string ReadableHost(std::string_view host) {
  if (host.starts_with('[') || !HasIdnaLabel(host)) return std::string(host);
  const std::string input(host);
  char* output = nullptr;
  const int rc = idn2_to_unicode_8z8z(input.c_str(), &output, 0);
  const std::unique_ptr<char, void (*)(void*)> owned(output, idn2_free);
  if (rc != IDN2_OK || output == nullptr) return input;
  const std::string unicode(output);
  // A label that decodes to something unreadable is shown as it came.
  if (!IsValidUtf8(unicode) || HasControlCharacter(unicode)) return input;
  const std::vector<std::string_view> ascii = LabelsOf(input);
  const std::vector<std::string_view> decoded = LabelsOf(unicode);
  if (ascii.size() != decoded.size()) return input;
  // The top label is the last one, or the one before a trailing dot's "".
  const size_t top = ascii.size() > 1 && ascii.back().empty() ? ascii.size() - 2 : ascii.size() - 1;
  const bool cyrillicTop = IsCyrillicLabel(decoded[top]);
  std::string readable;
  for (size_t i = 0; i < ascii.size(); ++i) {
    if (i > 0) readable += '.';
    const bool idna = LowerAscii(ascii[i]).starts_with("xn--");
    readable += idna && ShowsInUnicode(decoded[i], cyrillicTop) ? decoded[i] : ascii[i];
  }
  return readable;
}

}  // namespace

std::string ReadableAddress(std::string_view address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return DecodeReadableEscapes(address);
  const size_t hostStart = scheme + 3;
  const size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
  std::string_view authority = address.substr(hostStart, hostEnd - hostStart);
  // A user name, which the relay never stores, would make the host
  // ambiguous: such an authority stays as it is.
  std::string host(authority);
  if (authority.find('@') == std::string_view::npos) {
    const size_t colon = authority.rfind(':');
    const bool hasPort = colon != std::string_view::npos && !authority.starts_with('[');
    host = ReadableHost(hasPort ? authority.substr(0, colon) : authority);
    if (hasPort) host += authority.substr(colon);
  }
  return std::string(address.substr(0, hostStart)) + host + DecodeReadableEscapes(address.substr(hostEnd));
}
