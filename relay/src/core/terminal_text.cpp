/*
 * Walks the text one UTF-8 sequence at a time and copies, doubles or escapes each.
 */
#include "core/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "core/utf8_text.h"

namespace {

bool ReordersOrBreaksLines(std::uint32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escape[16];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    std::uint32_t point = 0;
    const size_t length = Utf8SequenceAt(text, at, &point);
    // On length 0 the decoder has left `point` at 0, so the length, not the point, marks bad
    // bytes.
    if (length == 0 || point < 0x20 || point == 0x7F) {
      AppendEscape(out, "\\x%02x", static_cast<std::uint8_t>(text[at]));
      // One byte only, so a valid character right behind a bad byte survives: C3 41 prints as \xc3
      // and then A.
      ++at;
      continue;
    }
    if (point == '\\') {
      out += "\\\\";
    } else if (ReordersOrBreaksLines(point)) {
      AppendEscape(out, "\\u%04x", point);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}
