#include "encoding/url_encode.h"


#include <algorithm>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "encoding/escape_set.h"

namespace {

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// True when the text is nothing but escapes with two upper-case hex digits.
bool IsOnlyEscapes(const std::string& text) {
  if (text.size() % 3 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 3) {
    if (text[i] != '%' || !IsUpperHex(text[i + 1]) || !IsUpperHex(text[i + 2])) return false;
  }
  return true;
}

struct EncodeCase {
  std::string text;
  std::string encoded;
};

const EncodeCase Cases[] = {
    {"", ""},
    {"abcXYZ0129", "abcXYZ0129"},
    {"a b", "a b"},
    {"/p?q=1&r=s", "%2Fp%3Fq%3D1%26r%3Ds"},
    {"a:b", "a%3Ab"},
    {"100%", "100%25"},
    {"%41", "%2541"},
    {"A-Z_0.9~", "A%2DZ%5F0%2E9%7E"},
    {"`", "%60"},
    {"\t\n\r", "%09%0A%0D"},
    {"a+b", "a%2Bb"},
    {"http://x.cn/a#b", "http%3A%2F%2Fx%2Ecn%2Fa%23b"},
    {"\xD6\xD0\xCE\xC4", "%E4%B8%AD%E6%96%87"},
    {"q=\xD6\xD0\xCE\xC4", "q%3D%E4%B8%AD%E6%96%87"},
    {"\xA1\xA1", "%E3%80%80"},
    // The byte after a high byte is never looked at on its own, even when it
    // is ASCII punctuation.
    {"a\xD6\xD0/", "a%E4%B8%AD%2F"},
};

TEST(UrlEncode, Table) {
  for (const EncodeCase& c : Cases) {
    EXPECT_EQ(UrlEncode(c.text), c.encoded) << "input " << testing::PrintToString(c.text);
  }
}

TEST(UrlEncode, ControlsOutsideTheSetAndDelPassUnchanged) {
  std::string controls;
  for (int b = 0x01; b < 0x20; ++b) {
    if (b != 0x09 && b != 0x0A && b != 0x0D) controls += static_cast<char>(b);
  }
  controls += '\x7F';
  EXPECT_EQ(UrlEncode(controls), controls);
}

TEST(UrlEncode, EveryAsciiByteIsEscapedExactlyWhenInTheSet) {
  ASSERT_EQ(std::set<std::uint8_t>(EscapeSet.begin(), EscapeSet.end()).size(), 35u);
  for (int b = 0x01; b < 0x80; ++b) {
    const std::string one(1, static_cast<char>(b));
    const bool inSet = std::find(EscapeSet.begin(), EscapeSet.end(), b) != EscapeSet.end();
    const bool printablePunctuation = b > 0x20 && b < 0x7F && !isalnum(b);
    EXPECT_EQ(inSet, printablePunctuation || b == 0x09 || b == 0x0A || b == 0x0D) << "byte " << b;
    char expected[4];
    std::snprintf(expected, sizeof expected, "%%%02X", b);
    EXPECT_EQ(UrlEncode(one), inSet ? std::string(expected) : one) << "byte " << b;
  }
}

// A high byte at the very end is converted alone. What a lone lead byte
// becomes is the converter's choice, but it is escaped like any other
// converted byte and the text before it is untouched.
TEST(UrlEncode, LoneHighByteAtTheEndIsOnePiece) {
  for (const std::string tail : {"\x80", "\xD6", "\xFF"}) {
    const std::string encoded = UrlEncode("ab" + tail);
    EXPECT_EQ(encoded.substr(0, 2), "ab");
    EXPECT_TRUE(IsOnlyEscapes(encoded.substr(2))) << encoded;
  }
}

// Whatever the input, the result is only bytes 0x01-0x7F and every escape
// has exactly two upper-case hex digits.
TEST(UrlEncode, ResultIsAsciiWithWellFormedEscapes) {
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  for (const std::string& text : {everyByte, std::string("\x81\x7F\xFE\x40\x80\x80x"), everyByte + "\xC8"}) {
    const std::string encoded = UrlEncode(text);
    for (char c : encoded) {
      EXPECT_GT(static_cast<unsigned char>(c), 0);
      EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
    for (size_t i = encoded.find('%'); i != std::string::npos; i = encoded.find('%', i + 1)) {
      ASSERT_LT(i + 2, encoded.size());
      EXPECT_TRUE(IsOnlyEscapes(encoded.substr(i, 3))) << encoded.substr(i, 3);
    }
  }
}

}  // namespace
