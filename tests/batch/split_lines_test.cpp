#include <gtest/gtest.h>

#include "batch/convert_batch.h"

namespace {

struct SplitCase {
  Text content;
  std::vector<Text> lines;
};

const SplitCase SplitCases[] = {
    {"", {}},
    {"A", {"A"}},
    {"A\r\nB", {"A", "B"}},
    {"A\r\nB\r\n", {"A", "B"}},
    {"A\r\n\r\nB", {"A", "", "B"}},
    {"\r\nA", {"", "A"}},
    {"\r\n", {""}},
    {"\r\n\r\n", {"", ""}},
    {"A\nB", {"A\nB"}},
    {"A\rB", {"A\rB"}},
    {"A\r\r\nB", {"A\r", "B"}},
    {"A\n\r\nB\r", {"A\n", "B\r"}},
    {"\xD6\xD0\r\n\xCE\xC4", {"\xD6\xD0", "\xCE\xC4"}},
};

TEST(SplitLines, CutsAtEveryCrLfAndOnlyThere) {
  for (const SplitCase& c : SplitCases) {
    EXPECT_EQ(SplitLines(c.content), c.lines) << testing::PrintToString(c.content);
  }
}

struct BlankCase {
  Text line;
  bool blank;
};

const BlankCase BlankCases[] = {
    {"", true},
    {" ", true},
    {"   ", true},
    {"\xA1\xA1", true},
    {" \xA1\xA1 \xA1\xA1", true},
    {"\t", false},
    {"\r", false},
    {"\n", false},
    {" a ", false},
    {"\xA1", false},          // a lone high byte is not a full-width space
    {"\xA1\xA1\xA1", false},
    // A1 A1 across two characters is not a full-width space: B0 A1 then A1 A1
    // is one character, then the lone A1.
    {"\xB0\xA1\xA1\xA1", false},
    {" \xB0\xA1\xA1", false},
    {"\xD6\xD0", false},
};

TEST(IsBlankLine, OnlyAsciiAndFullWidthSpaces) {
  for (const BlankCase& c : BlankCases) {
    EXPECT_EQ(IsBlankLine(c.line), c.blank) << testing::PrintToString(c.line);
  }
}

}  // namespace
