// What a real form parser, PHP's, recovers from the relay client's posts:
// the url field must come back as the user's line in UTF-8, byte for byte,
// and the type as the service's token, with no stray field.
#include <cstdio>

#include <gtest/gtest.h>

#include "batch/service_table.h"
#include "batch/shorten_url.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string hex;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

struct FormCase {
  Text line;          // GBK, as the user typed it
  std::string utf8;   // what PHP must recover
};

const FormCase Cases[] = {
    {"http://www.example.com/a/b?x=1&y=2#top", "http://www.example.com/a/b?x=1&y=2#top"},
    {"  http://a.cn/p q  ", "  http://a.cn/p q  "},
    {"a+b=c&d=%41;e", "a+b=c&d=%41;e"},
    {"~-_.!*'()[]{}|\\^`\"<>$,@:/?", "~-_.!*'()[]{}|\\^`\"<>$,@:/?"},
    {"\tx\ty\t", "\tx\ty\t"},
    {"http://\xC0\xFD\xD7\xD3.cn/\xD6\xD0\xCE\xC4?q=\xC9\xCF\xBA\xA3",
     "http://\xE4\xBE\x8B\xE5\xAD\x90.cn/\xE4\xB8\xAD\xE6\x96\x87?q=\xE4\xB8\x8A\xE6\xB5\xB7"},
    {"\xA1\xA1x\xA1\xA1", "\xE3\x80\x80x\xE3\x80\x80"},
};

TEST(PhpFormParser, RecoversTheLineAndTheToken) {
  for (const ServiceRow& row : ServiceTable) {
    for (const FormCase& c : Cases) {
      const Text answer = ShortenUrl(c.line, row.code);
      EXPECT_EQ(answer, Hex(c.utf8) + " " + Text(row.token) + " 2")
          << "line " << testing::PrintToString(c.line) << " with service " << row.code;
    }
  }
}

}  // namespace
