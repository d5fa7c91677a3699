// Where a request ends, decided from its head alone.
#include <gtest/gtest.h>

#include "core/gbk_messages.h"
#include "http/request_framing.h"

namespace {

using Kind = BodyFraming::Kind;

TEST(RequestFraming, LengthAndCodingFields) {
  const struct {
    std::vector<std::string> contentLengths;
    std::vector<std::string> transferEncodings;
    int refusal;  // 0: accepted
    Kind kind;
    std::uint64_t length;
  } cases[] = {
      {{}, {}, 0, Kind::None, 0},
      {{"0"}, {}, 0, Kind::Length, 0},
      {{"34"}, {}, 0, Kind::Length, 34},
      {{" 34 "}, {}, 0, Kind::Length, 34},
      {{"34", "34"}, {}, 0, Kind::Length, 34},
      {{"34, 34"}, {}, 0, Kind::Length, 34},
      {{"0", "34"}, {}, 400, Kind::None, 0},  // a second request hidden as the body
      {{"34, 35"}, {}, 400, Kind::None, 0},
      {{"-1"}, {}, 400, Kind::None, 0},
      {{"+5"}, {}, 400, Kind::None, 0},
      {{"0x10"}, {}, 400, Kind::None, 0},
      {{""}, {}, 400, Kind::None, 0},
      {{"99999999999999999999"}, {}, 400, Kind::None, 0},
      {{"9000"}, {}, 0, Kind::Length, 9000},  // over the body cap: refused by the caller, with 413
      {{}, {"chunked"}, 0, Kind::Chunked, 0},
      {{}, {"Chunked"}, 0, Kind::Chunked, 0},
      {{"5"}, {"chunked"}, 400, Kind::None, 0},
      {{"5"}, {"gzip"}, 400, Kind::None, 0},
      {{}, {"gzip, chunked"}, 501, Kind::None, 0},
      {{}, {"gzip", "chunked"}, 501, Kind::None, 0},
      {{}, {"chunked, gzip"}, 501, Kind::None, 0},
      {{}, {"identity"}, 501, Kind::None, 0},
      {{}, {"chunked", "chunked"}, 400, Kind::None, 0},
      {{}, {" , "}, 400, Kind::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.contentLengths) + " " + testing::PrintToString(c.transferEncodings));
    const auto framing = FramingOf(c.contentLengths, c.transferEncodings);
    if (c.refusal != 0) {
      ASSERT_FALSE(framing.ok());
      EXPECT_EQ(framing.refusal().status, c.refusal);
      EXPECT_EQ(framing.refusal().message,
                c.refusal == 501 ? message::UnsupportedTransferCoding : message::BadRequest);
    } else {
      ASSERT_TRUE(framing.ok()) << framing.refusal().status;
      EXPECT_EQ(framing.value().kind, c.kind);
      EXPECT_EQ(framing.value().length, c.length);
    }
  }
}

TEST(RequestFraming, TheStartOfARequest) {
  const std::string longest = "GET /" + std::string(MaxRequestLineBytes - 14, 'a') + " HTTP/1.1";
  ASSERT_EQ(longest.size(), MaxRequestLineBytes);
  const struct {
    std::string buffered;
    int refusal;  // 0: none (yet)
  } cases[] = {
      {"", 0},
      {"\r", 0},  // perhaps the empty line before a request
      {"G", 0},
      {"GET / HTTP/1.1\r\n", 0},
      {"GARBAGE", 0},  // a method for all the start can tell
      {"\n\n\n\n", 400},
      {" GET / HTTP/1.1\r\n", 400},
      {"\x16\x03\x01", 400},  // a TLS hello on the plain port
      {longest + "\r\nHost: x\r\n", 0},
      {longest + "\r", 0},
      {longest + "a", 414},
      {longest + "a\r\n", 414},
      {std::string(100000, 'a'), 414},  // no line end yet, but already too long
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.buffered.substr(0, 20)) + " of " + std::to_string(c.buffered.size()));
    const auto refusal = RefuseRequestStart(c.buffered);
    EXPECT_EQ(refusal ? refusal->status : 0, c.refusal);
  }
}

TEST(RequestFraming, OneEmptyLineBeforeARequestIsSkipped) {
  EXPECT_EQ(EmptyLineBeforeRequest("\r\nGET / HTTP/1.1\r\n"), 2u);
  EXPECT_EQ(EmptyLineBeforeRequest("GET / HTTP/1.1\r\n"), 0u);
  EXPECT_EQ(EmptyLineBeforeRequest("\n"), 0u);
}

// A line of the head that begins with white space continues the field
// before it (obsolete folding) and is refused; the body is not looked at.
TEST(FoldsALineTest, ALineOfTheHeadBeginningWithWhiteSpaceIsAFold) {
  struct Case {
    const char* buffered;
    bool atLineStart;
    bool folds;
  };
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding:\r\n chunked\r\n\r\n", false, true},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n\t42\r\n\r\n", false, true},
      {"GET / HTTP/1.1\r\nHost: x\r\nUser-Agent: a\r\n b\r\n\r\n", false, true},
      {"GET / HTTP/1.1\r\n Host: x\r\n\r\n", false, true},
      {"GET / HTTP/1.1\nHost: x\n folded\n\n", false, true},
      {" chunked\r\n\r\n", true, true},
      {" not a line start\r\nHost: x\r\n\r\n", false, false},
      {"GET / HTTP/1.1\r\nHost: x\r\nUser-Agent: a b\tc\r\n\r\n", false, false},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\n a\n b", false, false},
      {"GET / HTTP/1.1\r\nHost: x\r\n", false, false},
      {"", true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldsALine(c.buffered, c.atLineStart), c.folds) << c.buffered;
}

}  // namespace
