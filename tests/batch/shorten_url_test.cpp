#include "batch/shorten_url.h"

#include <gtest/gtest.h>

#include "batch/service_table.h"
#include "bytes.h"
#include "recorded_http.h"

namespace {

class ShortenUrlTest : public testing::Test {
 protected:
  void SetUp() override { ResetRecordedHttp(); }
};

TEST_F(ShortenUrlTest, RelayAddressIsTheBuiltInHostAndThePhpPath) {
  EXPECT_EQ(RelayAddress.substr(0, 7), "http://");
  EXPECT_EQ(RelayAddress.substr(RelayAddress.size() - 8), "/url.php");
  EXPECT_GT(RelayAddress.size(), 15u);
}

struct BodyCase {
  Text longUrl;
  int service;
  Text body;
};

const BodyCase BodyCases[] = {
    {"x", 2, "url=x&type=t.cn"},
    {"x", 3, "url=x&type=dwz.cn"},
    {"x", 4, "url=x&type=is.gd"},
    {"a/b?c=1 d", 3, "url=a%2Fb%3Fc%3D1 d&type=dwz.cn"},
    {"", 2, "url=&type=t.cn"},
    {"  http://a.cn/  ", 2, "url=  http%3A%2F%2Fa%2Ecn%2F  &type=t.cn"},
    {"http://a.cn/\xD6\xD0\xCE\xC4", 4, "url=http%3A%2F%2Fa%2Ecn%2F%E4%B8%AD%E6%96%87&type=is.gd"},
    {"\t", 2, "url=%09&type=t.cn"},
};

// One POST per address to the relay, with the form body and nothing else:
// no proxy, no extra headers, no response headers wanted.
TEST_F(ShortenUrlTest, PostsOneFormToTheRelay) {
  for (const BodyCase& c : BodyCases) {
    ResetRecordedHttp();
    ShortenUrl(c.longUrl, c.service);
    ASSERT_EQ(RecordedHttpCalls.size(), 1u) << c.longUrl;
    const RecordedHttpCall& call = RecordedHttpCalls[0];
    EXPECT_EQ(call.address, RelayAddress);
    EXPECT_EQ(call.method, Text("POST"));
    EXPECT_FALSE(call.proxyGiven);
    EXPECT_FALSE(call.headersGiven);
    EXPECT_EQ(call.body, c.body);
    EXPECT_FALSE(call.responseHeadersGiven);
  }
}

TEST_F(ShortenUrlTest, ServiceWithoutARowSendsNothing) {
  for (int service : {0, 1, 5, -1, 100}) {
    EXPECT_EQ(ShortenUrl("http://a.cn/", service), "");
  }
  EXPECT_TRUE(RecordedHttpCalls.empty());
}

struct AnswerCase {
  const char* name;
  std::string answer;
  Text result;
};

const AnswerCase AnswerCases[] = {
    {"short link", "http://t.cn/abc", "http://t.cn/abc"},
    {"short link with CR LF", "http://t.cn/abc\r\n", "http://t.cn/abc\r\n"},
    {"cut at the first zero byte", std::string("abc\0def", 7), "abc"},
    {"starts with a zero byte", std::string("\0abc", 4), ""},
    {"empty", "", ""},
    {"error page body", "<h1>404 Not Found</h1>", "<h1>404 Not Found</h1>"},
    {"GBK message", "\xCE\xDE\xD0\xA7", "\xCE\xDE\xD0\xA7"},
    {"surrounding spaces kept", "  x  ", "  x  "},
};

TEST_F(ShortenUrlTest, AnswerIsTheBodyUpToItsFirstZeroByte) {
  for (const AnswerCase& c : AnswerCases) {
    HttpAnswer = [&](const RecordedHttpCall&) { return BytesOf(c.answer); };
    EXPECT_EQ(ShortenUrl("http://a.cn/", 2), c.result) << c.name;
  }
}

// The radio captions begin with the tokens; the table must keep them apart.
TEST(ServiceTableTest, HasTheThreeCodesWithDistinctAsciiTokens) {
  ASSERT_NE(FindService(2), nullptr);
  ASSERT_NE(FindService(3), nullptr);
  ASSERT_NE(FindService(4), nullptr);
  EXPECT_EQ(FindService(2)->token, "t.cn");
  EXPECT_EQ(FindService(3)->token, "dwz.cn");
  EXPECT_EQ(FindService(4)->token, "is.gd");
  EXPECT_EQ(FindService(1), nullptr);
  EXPECT_EQ(FindService(5), nullptr);
}

}  // namespace
