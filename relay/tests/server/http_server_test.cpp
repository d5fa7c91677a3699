// The server around a stub handler, without the routes: its deadlines, the
// connection cap, the header and body caps, requests whose length is in
// doubt, 100-continue and the graceful stop.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/gbk_messages.h"
#include "http/http_answer.h"
#include "http/request_framing.h"
#include "http/request_handler.h"
#include "raw_http.h"
#include "server/relay_http_server.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr size_t StubBodyLimit = 64;

HttpAnswer Plain(int status, std::string body, bool close) {
  HttpAnswer answer;
  answer.status = status;
  answer.contentType = "text/plain";
  answer.body = std::move(body);
  answer.closeConnection = close;
  return answer;
}

// Decides as plainly as can be, so that what a test sees is the server's
// doing: JSON is refused before its body, a body over 64 bytes is too large,
// a GET is answered on the I/O thread with its target, a POST on a worker
// with its body; a POST to /hold waits in the worker until Release().
class StubHandler : public RequestHandler {
 public:
  RequestMatch Match(const RelayRequest& head) const override {
    RequestMatch match;
    match.outcome = RequestMatch::Outcome::Handled;
    match.bodyLimit = StubBodyLimit;
    if (head.contentType == "application/json") match.refusal = Plain(415, "no JSON", true);
    return match;
  }
  HttpAnswer BodyTooLarge(const RelayRequest&, const RequestMatch&) const override {
    return Plain(413, "too large", true);
  }
  std::optional<HttpAnswer> AnswerWithoutWaiting(const RelayRequest& request, const RequestMatch&) override {
    if (request.method != "GET") return std::nullopt;
    return Plain(200, "got " + request.target, false);
  }
  HttpAnswer Answer(const RelayRequest& request, const RequestMatch&) override {
    ++answering_;
    if (request.target == "/hold") {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, 30s, [this] { return releasing_; });
    }
    return Plain(200, "posted " + request.body, false);
  }

  // How many requests have reached Answer.
  int Answering() const { return answering_; }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      releasing_ = true;
    }
    released_.notify_all();
  }

 private:
  std::atomic<int> answering_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool releasing_ = false;
};

// The server on a free port of 127.0.0.1, serving on a thread of its own.
class StubServer {
 public:
  explicit StubServer(const ServerSettings& settings) : server_(settings, handler_) {
    if (server_.Bind({"127.0.0.1", 0}, port_) != 0) throw std::runtime_error("cannot bind the stub server");
    serving_ = std::thread([this] { clean_ = server_.Serve(); });
  }
  ~StubServer() {
    handler_.Release();
    Stop();
  }

  int port() const { return port_; }
  StubHandler& handler() { return handler_; }
  RelayHttpServer& server() { return server_; }
  // Stops gracefully and waits for the end of Serve(); answers whether
  // nothing had to be cut off.
  bool Stop() {
    if (serving_.joinable()) {
      server_.Stop();
      serving_.join();
    }
    return clean_;
  }

 private:
  StubHandler handler_;
  RelayHttpServer server_;
  int port_ = 0;
  std::thread serving_;
  bool clean_ = false;
};

ServerSettings Settings(std::chrono::seconds requestTimeout = 30s, std::chrono::seconds keepAliveTimeout = 30s) {
  ServerSettings settings;
  settings.workerThreads = 4;
  settings.times.requestTimeout = requestTimeout;
  settings.times.keepAliveTimeout = keepAliveTimeout;
  return settings;
}

std::string FormHead(size_t length, const std::string& more = "") {
  return "POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(length) + "\r\n" + more + "\r\n";
}

const std::string Get = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";

// `count` header fields, the first of them Host.
std::string ManyFields(size_t count) {
  std::string fields = "Host: x\r\n";
  for (size_t i = 1; i < count; ++i) fields += "X-" + std::to_string(i) + ": 1\r\n";
  return fields;
}

bool Closes(const RawAnswer& answer) { return HeaderValue(answer, "Connection") == "close"; }

// Seconds from now until the server sends something or closes.
double SecondsUntilAnswer(RawConnection& connection) {
  const auto start = Clock::now();
  connection.AnswerArrives(20000ms);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Deadlines, EachWaitEndsAtItsOwnDeadline) {
  // Seconds apart, so that a loaded machine cannot blur one into the other.
  StubServer stub(Settings(4s, 1s));

  RawConnection silent(stub.port());
  RawConnection halfHead(stub.port());
  RawConnection keptAlive(stub.port());
  ASSERT_TRUE(halfHead.Send("POST /url.php HTTP/1.1\r\nHost: x\r\n"));
  ASSERT_TRUE(keptAlive.Send(Get));
  ASSERT_EQ(keptAlive.ReadAnswers(1).size(), 1u);

  auto silentWait = std::async(std::launch::async, [&] { return SecondsUntilAnswer(silent); });
  auto halfHeadWait = std::async(std::launch::async, [&] { return SecondsUntilAnswer(halfHead); });
  const double idle = SecondsUntilAnswer(keptAlive);
  const double silence = silentWait.get();
  const double partial = halfHeadWait.get();

  EXPECT_GT(idle, 0.8);
  EXPECT_LT(idle, 3.5);
  EXPECT_EQ(keptAlive.ReadAll(100ms), "") << "an idle connection is closed without a word";
  EXPECT_GT(silence, 3.8);
  EXPECT_LT(silence, 7.5);
  EXPECT_EQ(silent.ReadAll(100ms), "");
  EXPECT_GT(partial, 3.8);
  EXPECT_LT(partial, 7.5);
  const auto answers = ParseAnswers(halfHead.ReadAll(1000ms));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 408);
  EXPECT_EQ(answers[0].body, message::RequestTimeout);
  EXPECT_TRUE(Closes(answers[0]));
  EXPECT_EQ(stub.handler().Answering(), 0) << "nothing half read reaches the handler";
}

TEST(ConnectionCap, PastItANewConnectionGetsOneLineUntilOneCloses) {
  ServerSettings settings = Settings();
  settings.maxConnections = 3;
  StubServer stub(settings);

  auto first = std::make_unique<RawConnection>(stub.port());
  RawConnection second(stub.port());
  RawConnection third(stub.port());
  ASSERT_TRUE(third.Send(Get));
  ASSERT_EQ(third.ReadAnswers(1).size(), 1u);
  EXPECT_EQ(stub.server().ServedConnections(), 3u);
  EXPECT_EQ(stub.server().MaxConnections(), 3u);

  RawConnection over(stub.port());
  const auto start = Clock::now();
  const auto refused = ParseAnswers(over.ReadAll(20000ms));
  EXPECT_LT(Clock::now() - start, 10s) << "refused and closed at once, not at a deadline";
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].status, 503);
  EXPECT_EQ(refused[0].body, message::ServerBusy);
  EXPECT_TRUE(Closes(refused[0]));
  EXPECT_EQ(stub.server().ServedConnections(), 3u) << "a refused connection is not served";

  first.reset();
  EXPECT_TRUE(WaitUntil([&] { return RawExchange(stub.port(), Get).status == 200; }, 20000ms, 5ms));
}

TEST(Framing, ARequestOfDoubtfulLengthGetsOneAnswerAndTheClose) {
  StubServer stub(Settings());
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string form = "POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  const struct {
    std::string request;
    int status;
    std::string body;  // "" for a server's own line, not checked
  } cases[] = {
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " +
           std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       400, ""},
      {form + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + smuggled, 400, ""},
      {form + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled, 501, ""},
      // Over the handler's limit as the chunks come: its own answer.
      {form + "Transfer-Encoding: chunked\r\n\r\n2328\r\n" + std::string(9000, 'a') + "\r\n0\r\n\r\n" + smuggled, 413,
       "too large"},
      {FormHead(StubBodyLimit + 1) + std::string(StubBodyLimit + 1, 'a') + smuggled, 413, "too large"},
      {"POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n" + smuggled, 400, ""},
      {"GARBAGE\r\n\r\n" + smuggled, 400, ""},
      {std::string(20000, '\n') + smuggled, 400, ""},
      {"GET /healthz HTTP/2.0\r\nHost: x\r\n\r\n" + smuggled, 400, ""},
      {"GET / HTTP/1.1\r\n" + ManyFields(MaxHeaderFields + 1) + "\r\n" + smuggled, 431, message::HeaderTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    RawConnection connection(stub.port());
    connection.Send(c.request);
    const auto start = Clock::now();
    const auto answers = ParseAnswers(connection.ReadAll(20000ms));
    EXPECT_LT(Clock::now() - start, 10s) << "the connection must close after the answer";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, c.status);
    if (!c.body.empty()) {
      EXPECT_EQ(answers[0].body, c.body);
    }
    EXPECT_TRUE(Closes(answers[0]));
  }
  EXPECT_EQ(stub.handler().Answering(), 0) << "no doubtful body reaches the handler";
}

TEST(Framing, ContinueOnlyForABodyThatWillBeRead) {
  StubServer stub(Settings());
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
    RawConnection connection(stub.port());
    ASSERT_TRUE(connection.Send(c.head));
    // Before any byte of the body: long before the request's deadline.
    const auto first = connection.ReadAnswers(1, 10000ms);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].status, c.first);
    if (c.first != 100) {
      EXPECT_TRUE(Closes(first[0]));
      continue;
    }
    EXPECT_EQ(first[0].headers, "");
    connection.Send(body);
    const auto answer = connection.ReadAnswers(1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].status, 200);
    EXPECT_EQ(answer[0].body, "posted " + body);
  }
}

TEST(Framing, APostWithoutALengthHasNoBody) {
  StubServer stub(Settings());
  RawConnection connection(stub.port());
  ASSERT_TRUE(connection.Send("POST /url.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"));
  const auto answers = connection.ReadAnswers(1, 10000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].body, "posted ");
  // And the connection goes on.
  ASSERT_TRUE(connection.Send(Get));
  const auto next = connection.ReadAnswers(1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].body, "got /healthz");
}

// A request is read first into a small buffer, the rest after it; an
// answer written at once is followed by the requests already read.
TEST(Reading, PipelinedRequestsOfEverySizeAroundTheFirstReadAreAnsweredInOrder) {
  StubServer stub(Settings());
  RawConnection connection(stub.port());
  // Whole requests of these sizes, each a GET of /N with a padding field.
  const std::vector<size_t> sizes = {40, 511, 512, 513, 1024, 1025, 8704, 12000, 60};
  std::string requests;
  std::vector<std::string> expected;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string head = "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n";
    const std::string padding = "X-Pad: ";
    const size_t fixed = head.size() + padding.size() + 4;  // two line ends
    ASSERT_GT(sizes[i], fixed);
    const std::string request = head + padding + std::string(sizes[i] - fixed, 'p') + "\r\n\r\n";
    ASSERT_EQ(request.size(), sizes[i]);
    requests += request;
    expected.push_back("got /" + std::to_string(i));
    if (i == 3) {
      // One answered on a worker, between the others.
      requests += FormPostRequest("a=1");
      expected.push_back("posted a=1");
    }
  }
  ASSERT_TRUE(connection.Send(requests));
  const auto answers = connection.ReadAnswers(expected.size(), 10000ms);
  ASSERT_EQ(answers.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(answers[i].status, 200) << i;
    EXPECT_EQ(answers[i].body, expected[i]) << i;
  }
  // And the connection goes on, read afresh.
  ASSERT_TRUE(connection.Send(Get));
  const auto next = connection.ReadAnswers(1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].body, "got /healthz");
}

TEST(GracefulStop, AnswersWhatIsInProgressClosesTheRestAndEndsSoon) {
  // Deadlines far away: whatever ends below ends because of the stop.
  StubServer stub(Settings());

  RawConnection idle(stub.port());
  ASSERT_TRUE(idle.Send(Get));
  ASSERT_EQ(idle.ReadAnswers(1).size(), 1u);
  RawConnection trickling(stub.port());
  ASSERT_TRUE(trickling.Send("POST /url.php HTTP/1.1\r\nHost: x\r\n"));
  RawConnection inFlight(stub.port());
  const std::string body = "url=x.com/slow";
  ASSERT_TRUE(inFlight.Send("POST /hold HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body));
  ASSERT_TRUE(WaitUntil([&] { return stub.handler().Answering() == 1; }, 20000ms, 5ms));

  auto stopped = std::async(std::launch::async, [&] { return stub.Stop(); });

  // Before the hard bound of the stop (5 s) would close it.
  EXPECT_LT(SecondsUntilAnswer(idle), 3.0) << "an idle connection closes at once";
  EXPECT_EQ(idle.ReadAll(100ms), "");
  const auto told = trickling.ReadAnswers(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].status, 503);
  EXPECT_EQ(told[0].body, message::ServerStopping);
  EXPECT_TRUE(Closes(told[0]));

  const auto released = Clock::now();
  stub.handler().Release();
  const auto answered = inFlight.ReadAnswers(1);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].status, 200);
  EXPECT_EQ(answered[0].body, "posted " + body);
  EXPECT_TRUE(Closes(answered[0]));

  EXPECT_TRUE(stopped.get()) << "nothing was cut off";
  EXPECT_LT(Clock::now() - released, 4s) << "done once the last answer is out";
  EXPECT_THROW(RawConnection{stub.port()}, std::runtime_error) << "no new connection after the stop";
}

}  // namespace
