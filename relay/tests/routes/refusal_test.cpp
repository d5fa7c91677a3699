// Every refusal reaches the program as a status and one GBK line; requests
// no program would send each get a clear answer, and none can hold a
// worker for long.
#include <gtest/gtest.h>
#include <iconv.h>

#include <thread>

#include "core/gbk_messages.h"
#include "raw_http.h"
#include "relay_fixture.h"

namespace {

using namespace std::chrono_literals;

// `gbk` as UTF-8, or "" when it is not valid GBK.
std::string GbkToUtf8(const std::string& gbk) {
  // Uses iconv directly, so the messages are checked by something other than the relay's own
  // conversion.
  iconv_t cd = iconv_open("UTF-8", "GBK");
  std::string in = gbk;
  // Two GBK bytes become at most three of UTF-8 and an ASCII byte stays one, so twice the length
  // is enough. The 8 bytes of "地址为空" get 20 and need 12.
  std::string out(gbk.size() * 2 + 4, '\0');
  // iconv moves these pointers forward and counts the lengths down, so they are kept apart from
  // the strings they point into.
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return "";
  // Cuts off what iconv left unused: 20 bytes less 8 left over are the 12 written.
  out.resize(out.size() - outLeft);
  return out;
}

// Compares the raw GBK bytes, without converting them, as the program would receive them. The
// ASSERT stops here when there was no answer, before anything reads it.
void ExpectRefusal(const std::optional<HttpReply>& answer, int status, const std::string& message) {
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, status);
  EXPECT_EQ(answer->body, message);
  EXPECT_EQ(answer->Header("Content-Type"), "text/plain; charset=GBK");
}

TEST(GbkMessages, AreOneLineOfValidGbk) {
  for (const std::string& text : message::PostAnswerLines()) {
    // Needed beside the GBK check below, where an empty text and an invalid one would look alike.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(GbkToUtf8(text), "") << "not GBK: " << text;
  }
  // "地址为空", byte for byte as the program shows it.
  EXPECT_EQ(std::string(message::EmptyAddress), "\xB5\xD8\xD6\xB7\xCE\xAA\xBF\xD5");
  EXPECT_EQ(GbkToUtf8(message::UpstreamStatus(502)), "上游短链服务出错（HTTP 502）");
  EXPECT_EQ(GbkToUtf8(message::QuotaReached(7)), "新建已达上限，请 7 分钟后再试");
}

class RefusalTest : public testing::Test {
 protected:
  // The order matters: the relay's configuration is made from the directory, which must exist
  // first, and members are destroyed in reverse, so the relay stops before its directory goes.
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
    // Cut to 80 characters, so that the address of over 2100 does not fill the report.
    SCOPED_TRACE(c.body.substr(0, 80));
    ExpectRefusal(relay_.PostForm(c.body), 400, c.message);
  }
}

TEST_F(RefusalTest, ABodyOverTheLimit) {
  // The address and the type are good, so only the 9000 bytes of padding can be the reason.
  ExpectRefusal(relay_.PostForm("url=x.com&type=t.cn&pad=" + std::string(9000, 'a')), 413, message::BodyTooLarge);
}

TEST_F(RefusalTest, AnythingButAForm) {
  // The body is a valid form each time, which leaves the media type as the only thing to refuse.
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
  // A path the relay knows answers a wrong method with 405; an unknown path is 404 whatever the
  // method, as the POST to /other.php below shows.
  ExpectRefusal(relay_.Get("/url.php"), 405, message::MethodNotAllowed);
  ExpectRefusal(relay_.Client()->Put("/url.php", "url=x.com&type=t.cn", FormType), 405, message::MethodNotAllowed);
  ExpectRefusal(relay_.Client()->Post("/other.php", "url=x.com&type=t.cn", FormType), 404, message::NotFound);
}

TEST(RateLimitRefusal, ComesAfterTheBurstPerClient) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.limits.ratePerSecond = 3;
  config.limits.rateBurst = 3;
  // The test's own client comes from the loopback address, so the limit has to be turned on for
  // it.
  config.limits.limitLoopback = true;
  RunningRelay relay(config);
  std::string link;
  for (int i = 0; i < 3; ++i) {
    const auto answer = relay.PostForm("url=x.com/" + std::to_string(i) + "&type=t.cn");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    link = answer->body;
  }
  // The three posts above have used up the burst of 3, so the fourth is refused.
  const auto limited = relay.PostForm("url=x.com/4&type=t.cn");
  ExpectRefusal(limited, 429, message::RateLimited);
  // The header counts in whole seconds: at three requests a second the next is due in a third of
  // one, which is told as 1.
  EXPECT_EQ(limited->Header("Retry-After"), "1");
  // Redirects are never limited; a code that is not there costs a request.
  const auto redirect = relay.Get(PathOf(link));
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 301);
  // The budget is still spent, so a made-up code gets 429 where it would otherwise get 404; the
  // known link above was redirected all the same.
  ExpectRefusal(relay.Get("/Nope123"), 429, message::RateLimited);
}

// A relay with one worker and a one-second request deadline, so that a
// client holding the worker shows at once.
RelayConfig OneWorker(const TempDirectory& directory) {
  // With one worker, a request that held it would leave the next one unanswered, which is how the
  // tests below see whether it was freed.
  RelayConfig config = TestConfig(directory);
  config.threads = 1;
  config.requestTimeout = 1s;
  config.keepAliveTimeout = 1s;
  return config;
}

class BadInputTest : public testing::Test {
 protected:
  TempDirectory directory_;
  RunningRelay relay_{OneWorker(directory_)};
};

TEST_F(BadInputTest, MalformedFormsGetTheirMessage) {
  // Sent as raw bytes, since an ordinary HTTP client would not produce them. "%zz" and the cut
  // "%A" are broken escapes and make the form malformed; "%D6%D0" is well escaped, but its bytes
  // are not UTF-8, which is a refusal of its own.
  const struct {
    std::string request;
    int status;
    const char* message;
  } cases[] = {
      {FormPostRequest("url=http%3A%2F%2Fx.com%zz&type=t.cn"), 400, message::MalformedForm},
      {FormPostRequest("url=%E4%B8%A&type=t.cn"), 400, message::MalformedForm},
      {FormPostRequest("url=%D6%D0%CE%C4.com&type=t.cn"), 400, message::BadEncoding},  // raw GBK, not UTF-8
      {FormPostRequest(""), 400, message::MissingUrl},
      {FormPostRequest("type=t.cn"), 400, message::MissingUrl},
      {FormPostRequest("url=x.com"), 400, message::MissingType},
      {FormPostRequest("url=x.com&type=t.cn", "/url.php", "application/json"), 415, message::NotForm},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Length: 19\r\n\r\nurl=x.com&type=t.cn", 415, message::NotForm},
      {"HELLO\r\n\r\n", 400, message::BadRequest},
      {"GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, message::UriTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 80));
    const RawAnswer answer = RawExchange(relay_.port(), c.request);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.message);
  }
}

TEST_F(BadInputTest, ANonFormIsRefusedBeforeItsBodyArrives) {
  // The answer comes as soon as the headers are in, without waiting for a
  // body that may be large, and the connection ends with it: the unread
  // body must not be taken for a next request.
  RawConnection connection(relay_.port());
  // Twice this length is announced, so the body stays incomplete even after it is sent.
  const std::string body(60000, 'a');
  ASSERT_TRUE(connection.Send("POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + std::to_string(body.size() * 2) + "\r\n\r\n"));
  // Nothing of the body has been sent yet, so an answer here can rest on the headers alone.
  ASSERT_TRUE(connection.AnswerArrives(5000ms));
  // The result is not checked: the relay has answered and may already have closed its end.
  connection.Send(body);
  const auto answers = connection.ReadAnswers(1);
  ASSERT_EQ(answers.size(), 1u);
  // A relay that waited for the body would run into its one-second deadline and say 408; the 415
  // tells the two apart.
  EXPECT_EQ(answers[0].status, 415);
  EXPECT_EQ(answers[0].body, message::NotForm);
  EXPECT_EQ(HeaderValue(answers[0], "Connection"), "close");
}

TEST_F(BadInputTest, AMegabyteBodyIsRefusedWhole) {
  const auto answer = relay_.PostForm("url=x.com&type=t.cn&pad=" + std::string(1 << 20, 'a'));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
  EXPECT_EQ(answer->body, message::BodyTooLarge);
}

TEST_F(BadInputTest, HeadersBeyondTheCapAreRefused) {
  std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  // Each line is about 75 bytes, so the 400 of them come to some 30 KB of headers on a request
  // that is otherwise in order.
  for (int i = 0; i < 400; ++i) request += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
  const RawAnswer answer = RawExchange(relay_.port(), request + "\r\n");
  EXPECT_EQ(answer.status, 431);
  EXPECT_EQ(answer.body, message::HeaderTooLarge);
}

TEST_F(BadInputTest, ASlowClientIsCutOffAndFreesTheWorker) {
  RawConnection slow(relay_.port());
  ASSERT_TRUE(slow.Send("POST /url.php HTTP/1.1\r\nHost: x\r\n"));
  const auto start = std::chrono::steady_clock::now();
  // One header byte every 200 ms: every single read is quick, the request
  // as a whole never ends.
  bool answered = false;
  for (int i = 0; i < 40 && !answered; ++i) {
    // No line end ever follows, so the bytes grow into one endless header name.
    slow.Send("X");
    // The wait for an answer is also what spaces the bytes 200 ms apart; 40 rounds make the 8
    // seconds.
    answered = slow.AnswerArrives(200ms);
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(answered) << "the relay never gave up on the slow client";
  // Its 1 s deadline with a loaded machine's margin, far short of the 8 s
  // the bytes would go on for.
  EXPECT_LT(waited, 5s);
  const auto answers = slow.ReadAnswers(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 408);
  EXPECT_EQ(answers[0].body, message::RequestTimeout);
  // The only worker is free again.
  const auto next = relay_.PostForm("url=x.com&type=t.cn");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

TEST_F(BadInputTest, ABodyThatNeverArrivesTimesOut) {
  RawConnection slow(relay_.port());
  // Announces 100 bytes and sends 9; the headers are complete, so this is the deadline while
  // reading a body, not the headers.
  ASSERT_TRUE(slow.Send("POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: 100\r\n\r\nurl=x.com"));
  const auto answers = slow.ReadAnswers(1, 3000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 408);
}

TEST_F(BadInputTest, AnIdleConnectionIsClosed) {
  RawConnection idle(relay_.port());
  // Nothing was sent, so what arrives here is the closing of the connection; the empty read below
  // shows that no answer came with it.
  ASSERT_TRUE(idle.AnswerArrives(3000ms)) << "an idle connection must not keep the only worker";
  EXPECT_EQ(idle.ReadAll(100ms), "");
  const auto next = relay_.Get("/healthz");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

TEST_F(BadInputTest, PipelinedRequestsAreAnsweredInOrder) {
  RawConnection connection(relay_.port());
  // All three go out in one write. The refusal in the middle must neither end the connection nor
  // disturb where the third request begins.
  ASSERT_TRUE(connection.Send(FormPostRequest("url=x.com/1&type=t.cn") + FormPostRequest("url=javascript:alert(1)&type=t.cn") +
                              "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto answers = connection.ReadAnswers(3);
  // Asserted before the answers are indexed, since a missing one would be read past the end.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_TRUE(answers[0].body.starts_with("http://127.0.0.1/"));
  EXPECT_EQ(answers[1].status, 400);
  EXPECT_EQ(answers[1].body, message::BadScheme);
  EXPECT_TRUE(answers[2].body.starts_with("ok\n")) << answers[2].body;
}

}  // namespace
