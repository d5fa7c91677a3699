// Every refusal reaches the program as a status and one GBK line.
#include <gtest/gtest.h>
#include <iconv.h>

#include "relay_fixture.h"
#include "text/gbk_messages.h"

namespace {

// `gbk` as UTF-8, or "" when it is not valid GBK.
std::string GbkToUtf8(const std::string& gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  std::string in = gbk;
  std::string out(gbk.size() * 2 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return "";
  out.resize(out.size() - outLeft);
  return out;
}

void ExpectRefusal(const std::optional<HttpReply>& answer, int status, const std::string& message) {
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, status);
  EXPECT_EQ(answer->body, message);
  EXPECT_EQ(answer->Header("Content-Type"), "text/plain; charset=GBK");
}

TEST(GbkMessages, AreOneLineOfValidGbk) {
  const std::string messages[] = {
      message::EmptyAddress, message::AddressTooLong, message::ControlCharacter, message::BadEncoding,
      message::BadScheme, message::MissingHost, message::BadHost, message::BadPort, message::Credentials,
      message::OwnDomain, message::UnknownType, message::MissingUrl, message::MissingType, message::MalformedForm,
      message::NotForm, message::BadRequest, message::BodyTooLarge, message::HeaderTooLarge, message::UriTooLong,
      message::RequestTimeout, message::RateLimited, message::NotFound, message::MethodNotAllowed,
      message::ServerError, message::StorageFailed, message::StorageUnavailable, message::NoFreeCode, message::UpstreamStatus(500),
      message::UpstreamBadAnswer, message::UpstreamTimeout, message::UpstreamUnreachable, message::UpstreamBusy,
      message::StoreFull, message::QuotaReached(60)};
  for (const std::string& text : messages) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(GbkToUtf8(text), "") << "not GBK: " << text;
  }
  // "地址为空", byte for byte as the program shows it.
  EXPECT_EQ(std::string(message::EmptyAddress), "\xB5\xD8\xD6\xB7\xCE\xAA\xBF\xD5");
  EXPECT_EQ(GbkToUtf8(message::UpstreamStatus(502)), "上游短链服务出错（HTTP 502）");
  EXPECT_EQ(GbkToUtf8(message::QuotaReached(7)), "新建短链已达每小时上限，请 7 分钟后再试");
}

class RefusalTest : public testing::Test {
 protected:
  TempDirectory directory_;
  RunningRelay relay_{TestConfig(directory_)};
};

TEST_F(RefusalTest, BadAddressesAndFields) {
  const struct {
    std::string body;
    const char* message;
  } cases[] = {
      {"url=javascript%3Aalert%281%29&type=t.cn", message::BadScheme},
      {"url=data%3Atext%2Fhtml%2C%3Cscript%3E&type=t.cn", message::BadScheme},
      {"url=file%3A%2F%2F%2Fetc%2Fpasswd&type=t.cn", message::BadScheme},
      {"url=http%3A%2F%2F127%2E0%2E0%2E1%2FAbcdefg&type=t.cn", message::OwnDomain},
      {"url=   &type=t.cn", message::EmptyAddress},
      {"url=http%3A%2F%2Fx%2Ecom%2F%01&type=t.cn", message::ControlCharacter},
      {"url=http%3A%2F%2Fx%2Ecom%2F" + std::string(2100, 'a') + "&type=t.cn", message::AddressTooLong},
      {"url=http%3A%2F%2Fuser%3Apw%40x%2Ecom%2F&type=t.cn", message::Credentials},
      {"url=x.com&type=bit.ly", message::UnknownType},
      {"url=x.com&type=", message::UnknownType},
      {"url=x.com", message::MissingType},
      {"type=t.cn", message::MissingUrl},
      {"url=x.com%2&type=t.cn", message::MalformedForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    ExpectRefusal(relay_.PostForm(c.body), 400, c.message);
  }
}

TEST_F(RefusalTest, ABodyOverTheLimit) {
  ExpectRefusal(relay_.PostForm("url=x.com&type=t.cn&pad=" + std::string(9000, 'a')), 413, message::BodyTooLarge);
}

TEST_F(RefusalTest, AnythingButAForm) {
  for (const char* type : {"text/plain", "application/json", "multipart/form-data; boundary=x"}) {
    SCOPED_TRACE(type);
    ExpectRefusal(relay_.PostForm("url=x.com&type=t.cn", type), 415, message::NotForm);
  }
  // Parameters and case of the media type do not matter.
  const auto answer = relay_.PostForm("url=x.com&type=t.cn", "Application/X-WWW-Form-Urlencoded; charset=UTF-8");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(RefusalTest, UnknownCodesAndMethods) {
  ExpectRefusal(relay_.Get("/Nope123"), 404, message::NotFound);
  ExpectRefusal(relay_.Get("/no/such/page"), 404, message::NotFound);
  ExpectRefusal(relay_.Get("/url.php"), 405, message::MethodNotAllowed);
  ExpectRefusal(relay_.Client()->Put("/url.php", "url=x.com&type=t.cn", FormType), 405, message::MethodNotAllowed);
  ExpectRefusal(relay_.Client()->Post("/other.php", "url=x.com&type=t.cn", FormType), 404, message::NotFound);
}

TEST(RateLimitRefusal, ComesAfterTheBurstPerClient) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.limits.ratePerSecond = 3;
  config.limits.rateBurst = 3;
  config.limits.limitLoopback = true;
  RunningRelay relay(config);
  std::string link;
  for (int i = 0; i < 3; ++i) {
    const auto answer = relay.PostForm("url=x.com/" + std::to_string(i) + "&type=t.cn");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    link = answer->body;
  }
  const auto limited = relay.PostForm("url=x.com/4&type=t.cn");
  ExpectRefusal(limited, 429, message::RateLimited);
  EXPECT_EQ(limited->Header("Retry-After"), "1");
  // Redirects are never limited; a code that is not there costs a request.
  const auto redirect = relay.Get(PathOf(link));
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 301);
  ExpectRefusal(relay.Get("/Nope123"), 429, message::RateLimited);
}

}  // namespace
