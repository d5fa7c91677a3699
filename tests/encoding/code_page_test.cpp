#include "encoding/code_page.h"

#include <gtest/gtest.h>

#include "bytes.h"

namespace {

struct ConversionCase {
  const char* name;
  std::string text;
  std::string utf16;
  std::string utf8;
};

// Valid GBK only: both converters must agree here.
const ConversionCase Cases[] = {
    {"empty", "", std::string("\0\0", 2), std::string("\0", 1)},
    {"ascii letter", "A", std::string("A\0\0\0", 4), std::string("A\0", 2)},
    {"one hanzi", "\xD6\xD0", std::string("\x2D\x4E\0\0", 4), std::string("\xE4\xB8\xAD\0", 4)},
    {"two hanzi", "\xD6\xD0\xCE\xC4", std::string("\x2D\x4E\x87\x65\0\0", 6),
     std::string("\xE4\xB8\xAD\xE6\x96\x87\0", 7)},
    {"mixed", "a\xD6\xD0z", std::string("a\0\x2D\x4Ez\0\0\0", 8), std::string("a\xE4\xB8\xADz\0", 6)},
    {"ideographic space", "\xA1\xA1", std::string("\x00\x30\0\0", 4), std::string("\xE3\x80\x80\0", 4)},
    {"full-width digit", "\xA3\xB8", std::string("\x18\xFF\0\0", 4), std::string("\xEF\xBC\x98\0", 4)},
};

class CodePage : public testing::TestWithParam<ConversionCase> {};

TEST_P(CodePage, Utf16IsUnitsThenOneZeroUnit) {
  EXPECT_EQ(AnsiToUtf16(GetParam().text), BytesOf(GetParam().utf16));
}

TEST_P(CodePage, Utf8IsBytesThenOneZeroByte) {
  EXPECT_EQ(AnsiToUtf8(GetParam().text), BytesOf(GetParam().utf8));
}

INSTANTIATE_TEST_SUITE_P(Gbk, CodePage, testing::ValuesIn(Cases),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Whatever a converter makes of input that is not valid GBK, the buffers keep
// their shapes: 2n + 2 bytes ending in a zero unit, and UTF-8 ending in its
// only zero byte.
TEST(CodePageShapes, HoldForInvalidInput) {
  const std::string invalid[] = {"\x80", "\xFF", "\x81", "a\xD6", "\xD6\x20", "\xFF\xFF\xFF", "\x81\x7F"};
  for (const std::string& text : invalid) {
    SCOPED_TRACE(testing::PrintToString(text));
    const Bytes utf16 = AnsiToUtf16(text);
    ASSERT_GE(utf16.size(), 2u);
    EXPECT_EQ(utf16.size() % 2, 0u);
    EXPECT_EQ(utf16[utf16.size() - 1], 0);
    EXPECT_EQ(utf16[utf16.size() - 2], 0);

    const Bytes utf8 = AnsiToUtf8(text);
    if (utf8.empty()) continue;
    EXPECT_EQ(utf8.back(), 0);
    EXPECT_EQ(std::count(utf8.begin(), utf8.end(), 0), 1);
  }
}

}  // namespace
