#include "http/request_headers.h"

#include <gtest/gtest.h>

namespace {

const Text Accept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const Text Address = "http://srv/p";
const Text Referer = "Referer: http://srv/p\r\n";
const Text Language = "Accept-Language: zh-cn\r\n";

TEST(RequestHeaders, PostMethodInAnyCaseOnly) {
  const struct {
    Text method;
    bool post;
  } cases[] = {
      {"POST", true}, {"post", true},  {"pOsT", true},   {"GET", false},     {"", false},
      {"PUT", false}, {"POST ", false}, {" POST", false}, {"POSTS", false},  {"PO", false},
      // A double-byte character is never a letter of "POST".
      {"\xB2POST", false}, {"P\xD0\xCFST", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPostMethod(c.method), c.post) << testing::PrintToString(c.method);
  }
}

TEST(RequestHeaders, DefaultsAppendedWhereTheirKeyIsMissing) {
  const struct {
    Text given;
    Text completed;
  } cases[] = {
      {"", Accept + Referer + Language},
      {"X-A: 1\r\n", "X-A: 1\r\n" + Accept + Referer + Language},
      // The key is looked for anywhere and in any case, not only at a line start.
      {"accept: text/html\r\n", "accept: text/html\r\n" + Referer + Language},
      {"X-Accept: 1\r\n", "X-Accept: 1\r\n" + Referer + Language},
      {"REFERER: http://other/\r\n", "REFERER: http://other/\r\n" + Accept + Language},
      {"Accept-Language: en\r\n", "Accept-Language: en\r\n" + Accept + Referer},
      // "Accept-Language: " does not hold "Accept: ", nor the other way round.
      {"Accept: */*\r\n", "Accept: */*\r\n" + Referer + Language},
      // Without the space after the colon the key is not there.
      {"Accept:*/*\r\n", "Accept:*/*\r\n" + Accept + Referer + Language},
      {Accept + Referer + Language, Accept + Referer + Language},
  };
  for (const auto& c : cases) {
    Text headers = c.given;
    AppendDefaultHeaders(headers, Address);
    EXPECT_EQ(headers, c.completed) << testing::PrintToString(c.given);
  }
}

TEST(RequestHeaders, RefererIsTheAddressAsGiven) {
  Text headers = Accept + Language;
  AppendDefaultHeaders(headers, "HTTP://Srv:81/\xD6\xD0?a=B");
  EXPECT_EQ(headers, Accept + Language + "Referer: HTTP://Srv:81/\xD6\xD0?a=B\r\n");
}

TEST(RequestHeaders, BodyLinesCountBytesAndIgnoreWhatIsThere) {
  const struct {
    Text given;
    Text body;
    Text completed;
  } cases[] = {
      {"", "a", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1\r\n"},
      // One double-byte character and three letters are five bytes.
      {"", "\xD6\xD0" "abc", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n"},
      {"Content-Type: text/plain\r\nContent-Length: 99\r\n", "0123456789",
       "Content-Type: text/plain\r\nContent-Length: 99\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n"},
  };
  for (const auto& c : cases) {
    Text headers = c.given;
    AppendBodyHeaders(headers, c.body);
    EXPECT_EQ(headers, c.completed) << testing::PrintToString(c.body);
  }
}

}  // namespace
