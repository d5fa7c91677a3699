// Requests no program would send: each gets a clear answer, and none can
// hold a worker for long.
#include <gtest/gtest.h>

#include <thread>

#include "raw_http.h"
#include "relay_fixture.h"
#include "text/gbk_messages.h"

namespace {

using namespace std::chrono_literals;

// The length is counted from the body, so raw or broken bytes still arrive as a complete request
// and it is the form that gets judged, not the framing.
std::string FormPost(const std::string& body, const std::string& contentType = FormType) {
  return "POST /url.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A relay with one worker and a one-second request deadline, so that a
// client holding the worker shows at once.
RelayConfig OneWorker(const TempDirectory& directory) {
  RelayConfig config = TestConfig(directory);
  config.threads = 1;
  config.requestTimeout = 1s;
  // Also short because a kept-alive connection with nothing to say would hold the single worker.
  config.keepAliveTimeout = 1s;
  return config;
}

class BadInputTest : public testing::Test {
 protected:
  // Declared before the relay, whose configuration is built from it. Destruction runs in reverse,
  // so the relay is gone before its directory is.
  TempDirectory directory_;
  RunningRelay relay_{OneWorker(directory_)};
};

TEST_F(BadInputTest, MalformedFormsGetTheirMessage) {
  // In the first two cases an escape is broken: %zz is not hexadecimal, and %A has one digit
  // before the ampersand. An empty form lacks both fields and is told about the url first. The
  // case with a length of 19 has a complete body but no Content-Type.
  const struct {
    std::string request;
    int status;
    const char* message;
  } cases[] = {
      {FormPost("url=http%3A%2F%2Fx.com%zz&type=t.cn"), 400, message::MalformedForm},
      {FormPost("url=%E4%B8%A&type=t.cn"), 400, message::MalformedForm},
      {FormPost("url=%D6%D0%CE%C4.com&type=t.cn"), 400, message::BadEncoding},  // raw GBK, not UTF-8
      {FormPost(""), 400, message::MissingUrl},
      {FormPost("type=t.cn"), 400, message::MissingUrl},
      {FormPost("url=x.com"), 400, message::MissingType},
      {FormPost("url=x.com&type=t.cn", "application/json"), 415, message::NotForm},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Length: 19\r\n\r\nurl=x.com&type=t.cn", 415, message::NotForm},
      {"HELLO\r\n\r\n", 400, message::BadRequest},
      {"GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, message::UriTooLong},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters because one request has a path of 10,000.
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
  const std::string body(60000, 'a');
  // The head announces 120,000 bytes but only 60,000 are ever sent, so a relay that read the whole
  // body first could not reach this answer.
  ASSERT_TRUE(connection.Send("POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + std::to_string(body.size() * 2) + "\r\n\r\n"));
  ASSERT_TRUE(connection.AnswerArrives(2000ms));
  // The result is ignored because the relay may have closed the connection by now.
  connection.Send(body);
  const auto answers = connection.ReadAnswers(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 415);
  EXPECT_EQ(answers[0].body, message::NotForm);
  EXPECT_NE(answers[0].headers.find("Connection: close"), std::string::npos);
}

TEST_F(BadInputTest, AMegabyteBodyIsRefusedWhole) {
  // The url and type in front are valid, so only the size, 1,048,576 bytes of padding, can be the
  // reason for the refusal.
  const auto answer = relay_.PostForm("url=x.com&type=t.cn&pad=" + std::string(1 << 20, 'a'));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
  EXPECT_EQ(answer->body, message::BodyTooLarge);
}

TEST_F(BadInputTest, HeadersBeyondTheCapAreRefused) {
  std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  // Each line has 74 to 76 bytes, some 30 KB in all, while the request line stays short: the
  // answer must be 431 and not 414.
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
  // At most 40 rounds of 200 ms, so the test gives up after about 8 seconds if no answer comes.
  // AnswerArrives is also the pause between two bytes.
  for (int i = 0; i < 40 && !answered; ++i) {
    slow.Send("X");
    answered = slow.AnswerArrives(200ms);
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(answered) << "the relay never gave up on the slow client";
  // Well above the one-second deadline, to allow for a busy machine. A timer restarted by each
  // read would never run out here.
  EXPECT_LT(waited, 3s);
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
  // The headers are complete and the type is right, but only 9 of the 100 announced bytes follow,
  // so the wait is for the body alone.
  ASSERT_TRUE(slow.Send("POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: 100\r\n\r\nurl=x.com"));
  const auto answers = slow.ReadAnswers(1, 3000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 408);
}

TEST_F(BadInputTest, AnIdleConnectionIsClosed) {
  RawConnection idle(relay_.port());
  // Nothing was sent, so what arrives is the end of the connection; the empty read below confirms
  // that no answer came before it.
  ASSERT_TRUE(idle.AnswerArrives(3000ms)) << "an idle connection must not keep the only worker";
  EXPECT_EQ(idle.ReadAll(100ms), "");
  const auto next = relay_.Get("/healthz");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

TEST_F(BadInputTest, PipelinedRequestsAreAnsweredInOrder) {
  RawConnection connection(relay_.port());
  // All three go out in one send. The refused one in the middle must neither end the connection
  // nor swallow the request behind it.
  ASSERT_TRUE(connection.Send(FormPost("url=x.com/1&type=t.cn") + FormPost("url=javascript:alert(1)&type=t.cn") +
                              "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto answers = connection.ReadAnswers(3);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_TRUE(answers[0].body.starts_with("http://127.0.0.1/"));
  EXPECT_EQ(answers[1].status, 400);
  EXPECT_EQ(answers[1].body, message::BadScheme);
  EXPECT_TRUE(answers[2].body.starts_with("ok\n")) << answers[2].body;
}

}  // namespace
