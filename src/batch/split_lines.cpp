#include <string_view>

#include "batch/convert_batch.h"

namespace {
constexpr std::string_view LineBreak = "\r\n";
constexpr std::string_view FullWidthSpace = "\xA1\xA1";  // U+3000 in GBK
}  // namespace

std::vector<Text> SplitLines(const Text& text) {
  std::vector<Text> lines;
  size_t start = 0;
  for (size_t at = text.find(LineBreak); at != Text::npos; at = text.find(LineBreak, start)) {
    lines.emplace_back(text, start, at - start);
    start = at + LineBreak.size();
  }
  // What follows the last line break is a line only if it holds something.
  if (start < text.size()) lines.emplace_back(text, start);
  return lines;
}

bool IsBlankLine(const Text& line) {
  // Walked by GBK characters, so A1 A1 counts only where it is one character.
  for (size_t i = 0; i < line.size(); ++i) {
    if (static_cast<unsigned char>(line[i]) < 0x80) {
      if (line[i] != ' ') return false;
      continue;
    }
    if (std::string_view(line).substr(i, 2) != FullWidthSpace) return false;
    ++i;
  }
  return true;
}
