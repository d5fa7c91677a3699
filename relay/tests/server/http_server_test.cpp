// The server around the routes: deadlines, the connection cap, requests
// whose length is in doubt, 100-continue and the graceful stop.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fake_http_server.h"
#include "raw_http.h"
#include "relay_fixture.h"
#include "text/gbk_messages.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string FormHead(size_t length, const std::string& more = "") {
  return "POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(length) + "\r\n" + more + "\r\n";
}

const std::string Health = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";

bool HasHeader(const RawAnswer& answer, const std::string& line) {
  return ("\r\n" + answer.headers + "\r\n").find("\r\n" + line + "\r\n") != std::string::npos;
}

// Seconds from now until the relay sends something or closes.
double SecondsUntilAnswer(RawConnection& connection) {
  const auto start = Clock::now();
  connection.AnswerArrives(10000ms);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Deadlines, EachWaitEndsAtItsOwnDeadline) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.requestTimeout = 2s;
  config.keepAliveTimeout = 1s;
  RunningRelay relay(config);

  RawConnection silent(relay.port());
  RawConnection halfHead(relay.port());
  RawConnection keptAlive(relay.port());
  ASSERT_TRUE(halfHead.Send("POST /url.php HTTP/1.1\r\nHost: x\r\n"));
  ASSERT_TRUE(keptAlive.Send(Health));
  ASSERT_EQ(keptAlive.ReadAnswers(1).size(), 1u);

  auto silentWait = std::async(std::launch::async, [&] { return SecondsUntilAnswer(silent); });
  auto halfHeadWait = std::async(std::launch::async, [&] { return SecondsUntilAnswer(halfHead); });
  const double idle = SecondsUntilAnswer(keptAlive);
  const double silence = silentWait.get();
  const double partial = halfHeadWait.get();

  EXPECT_GT(idle, 0.8);
  EXPECT_LT(idle, 2.5);
  EXPECT_EQ(keptAlive.ReadAll(100ms), "") << "an idle connection is closed without a word";
  EXPECT_GT(silence, 1.8);
  EXPECT_LT(silence, 3.5);
  EXPECT_EQ(silent.ReadAll(100ms), "");
  EXPECT_GT(partial, 1.8);
  EXPECT_LT(partial, 3.5);
  const auto answers = ParseAnswers(halfHead.ReadAll(1000ms));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 408);
  EXPECT_EQ(answers[0].body, message::RequestTimeout);
  EXPECT_TRUE(HasHeader(answers[0], "Connection: close"));
}

TEST(ConnectionCap, PastItANewConnectionGetsOneLineUntilOneCloses) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.maxConnections = 3;
  RunningRelay relay(config);

  auto first = std::make_unique<RawConnection>(relay.port());
  RawConnection second(relay.port());
  HttpClient client(relay.port());
  const auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_NE(health->body.find("\nconnections: 3/3"), std::string::npos) << health->body;

  RawConnection over(relay.port());
  const auto start = Clock::now();
  const auto refused = ParseAnswers(over.ReadAll(3000ms));
  EXPECT_LT(Clock::now() - start, 2s) << "refused and closed at once";
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].status, 503);
  EXPECT_EQ(refused[0].body, message::ServerBusy);
  EXPECT_TRUE(HasHeader(refused[0], "Connection: close"));

  first.reset();
  bool servedAgain = false;
  for (int attempt = 0; attempt < 100 && !servedAgain; ++attempt) {
    servedAgain = RawExchange(relay.port(), Health).status == 200;
    if (!servedAgain) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(servedAgain);
}

class ProtocolTest : public testing::Test {
 protected:
  TempDirectory directory_;
  RunningRelay relay_{TestConfig(directory_)};
};

TEST_F(ProtocolTest, ARequestOfDoubtfulLengthGetsOneAnswerAndTheClose) {
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " +
           std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       400},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + smuggled,
       400},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled,
       501},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Transfer-Encoding: chunked\r\n\r\n2328\r\n" + std::string(9000, 'a') + "\r\n0\r\n\r\n" + smuggled,
       413},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n" + smuggled, 400},
      {"GARBAGE\r\n\r\n" + smuggled, 400},
      {std::string(20000, '\n') + smuggled, 400},
      {"GET /healthz HTTP/2.0\r\nHost: x\r\n\r\n" + smuggled, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    RawConnection connection(relay_.port());
    connection.Send(c.request);
    const auto start = Clock::now();
    const auto answers = ParseAnswers(connection.ReadAll(3000ms));
    EXPECT_LT(Clock::now() - start, 2s) << "the connection must close after the answer";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, c.status);
    EXPECT_TRUE(HasHeader(answers[0], "Connection: close"));
  }
}

TEST_F(ProtocolTest, ContinueOnlyForABodyThatWillBeRead) {
  const std::string body = "url=x.com/expect&type=t.cn";
  const struct {
    std::string head;
    int first;  // 100: the body is asked for
  } cases[] = {
      {FormHead(body.size(), "Expect: 100-continue\r\n"), 100},
      {FormHead(9000, "Expect: 100-continue\r\n"), 413},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 26\r\n"
       "Expect: 100-continue\r\n\r\n",
       415},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    RawConnection connection(relay_.port());
    ASSERT_TRUE(connection.Send(c.head));
    // Before any byte of the body: within a second, not at a deadline.
    const auto first = connection.ReadAnswers(1, 1000ms);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].status, c.first);
    if (c.first != 100) continue;
    EXPECT_EQ(first[0].headers, "");
    connection.Send(body);
    const auto answer = connection.ReadAnswers(1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].status, 200);
    EXPECT_TRUE(answer[0].body.starts_with("http://127.0.0.1/")) << answer[0].body;
  }
}

TEST_F(ProtocolTest, APostWithoutALengthHasNoBody) {
  RawConnection connection(relay_.port());
  ASSERT_TRUE(connection.Send("POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"));
  const auto answers = connection.ReadAnswers(1, 1000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 400);
  EXPECT_EQ(answers[0].body, message::MissingUrl);
  // And the connection goes on.
  ASSERT_TRUE(connection.Send(Health));
  EXPECT_EQ(connection.ReadAnswers(1).size(), 1u);
}

TEST(GracefulStop, AnswersWhatIsInProgressClosesTheRestAndEndsSoon) {
  FakeHttpServer upstream([](const FakeRequest&) {
    std::this_thread::sleep_for(1500ms);
    return FakeReply(200, "text/plain", "https://sho.rt/slow");
  });
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.types["is.gd"].upstreamTemplate = upstream.Address("/?url={url}");
  RunningRelay relay(config);

  RawConnection idle(relay.port());
  ASSERT_TRUE(idle.Send(Health));
  ASSERT_EQ(idle.ReadAnswers(1).size(), 1u);
  RawConnection trickling(relay.port());
  ASSERT_TRUE(trickling.Send("POST /url.php HTTP/1.1\r\nHost: x\r\n"));
  RawConnection inFlight(relay.port());
  const std::string body = "url=x.com/slow&type=is.gd";
  ASSERT_TRUE(inFlight.Send(FormHead(body.size()) + body));
  for (int i = 0; i < 500 && upstream.Requests() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(upstream.Requests(), 1);

  const auto start = Clock::now();
  auto stopped = std::async(std::launch::async, [&] { return relay.Stop(); });

  EXPECT_LT(SecondsUntilAnswer(idle), 1.0) << "an idle connection closes at once";
  EXPECT_EQ(idle.ReadAll(100ms), "");
  const auto answered = inFlight.ReadAnswers(1);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].status, 200);
  EXPECT_EQ(answered[0].body, "https://sho.rt/slow");
  EXPECT_TRUE(HasHeader(answered[0], "Connection: close"));
  const auto told = trickling.ReadAnswers(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].status, 503);
  EXPECT_EQ(told[0].body, message::ServerStopping);

  EXPECT_TRUE(stopped.get()) << "nothing was cut off";
  EXPECT_LT(Clock::now() - start, 4s);
  EXPECT_THROW(RawConnection{relay.port()}, std::runtime_error) << "no new connection after the stop";
}

}  // namespace
