// The upstream backend against a fake plain-text shortener on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/gbk_messages.h"
#include "fake_http_server.h"
#include "free_port.h"
#include "link_wishes.h"
#include "relay_fixture.h"
#include "service/upstream_backend.h"

namespace {

using namespace std::chrono_literals;

// How long the slow and the steady upstream take to answer.
constexpr auto SlowAnswer = 30s;
// Short enough for a few calls in a row to fit the batch test's 1.5 s, long enough that ten do
// not.
constexpr auto SteadyAnswer = 500ms;

// Answers like a "format=simple" API: /simple with a link, the other paths
// with the failures real APIs show.
class FakeUpstream {
 public:
  std::string Address(const std::string& path) const { return server_.Address(path); }
  // Returns a copy taken under the mutex, because the server's handler writes the string while a
  // request is being answered.
  std::string ReceivedUrl() {
    std::lock_guard lock(mutex_);
    return receivedUrl_;
  }
  std::string ReceivedSignature() {
    std::lock_guard lock(mutex_);
    return receivedSignature_;
  }

 private:
  // The path picks the behaviour, so a test chooses a failure through its URL template alone. Only
  // /simple records what it received, which leaves the two Received methods empty after calls to
  // other paths.
  FakeReply Answer(const FakeRequest& request) {
    if (request.path == "/simple") {
      std::lock_guard lock(mutex_);
      receivedUrl_ = request.Param("url");
      receivedSignature_ = request.Param("signature");
      // The line end is part of the test: callers expect the link without it.
      return {200, "text/plain", "https://sho.rt/Up1\n"};
    }
    // Status 200 with no link in the body, so the failure can be told from the text only.
    if (request.path == "/words") return {200, "text/plain", "Error: Please enter a valid URL to shorten"};
    if (request.path == "/html") return {200, "text/html", "<html><body>https://sho.rt/x</body></html>"};
    // The body would pass as a link; only the status 500 shows the failure.
    if (request.path == "/broken") return {500, "text/plain", "https://sho.rt/looks-fine"};
    // Past the 16 KiB a link's line may take.
    if (request.path == "/huge") return {200, "text/plain", "https://sho.rt/" + std::string(20 * 1024, 'a')};
    if (request.path == "/slow") {
      server_.Delay(SlowAnswer);
      return {200, "text/plain", "https://sho.rt/late"};
    }
    if (request.path == "/steady") {
      server_.Delay(SteadyAnswer);
      return {200, "text/plain", "https://sho.rt/" + request.Param("n")};
    }
    return {404, "text/plain", "Not Found"};
  }

  std::mutex mutex_;
  std::string receivedUrl_;
  std::string receivedSignature_;
  // Declared last, so the mutex and strings its handler uses are constructed before the server and
  // destroyed after it.
  FakeHttpServer server_{[this](const FakeRequest& request) { return Answer(request); }};
};


// Makes one blocking call through a backend that lives just for that call. The gate is a local
// declared before it, so it outlives the call that uses it.
Checked<std::string> ShortenVia(const std::string& urlTemplate, const std::string& address,
                                std::chrono::milliseconds timeout = 2000ms) {
  UpstreamSettings settings;
  settings.urlTemplate = urlTemplate;
  // Holds & and = on purpose: put into the query unencoded, signature would arrive as "s3cr" and
  // the rest as a parameter named t.
  settings.secret = "s3cr&t=1";
  settings.totalTimeout = timeout;
  // Both limits get the same value, so the time a test passes in also covers connecting.
  settings.connectTimeout = timeout;
  NoNewLinkChecks gate;
  return UpstreamBackend(settings).Shorten("is.gd", address, gate);
}

TEST(UpstreamBackend, PassesTheAddressAndSecretEncodedAndReturnsTheLink) {
  FakeUpstream upstream;
  // Each part breaks under a different mistake: a raw & would end the url parameter after b=1, a
  // raw # would cut off the rest as a fragment, and %E4%B8%AD would arrive decoded if its percent
  // signs were not encoded again.
  const std::string address = "http://x.com/a?b=1&c=%E4%B8%AD#d";
  const auto link = ShortenVia(upstream.Address("/simple?signature={secret}&format=simple&url={url}"), address);
  ASSERT_TRUE(link.ok()) << link.refusal().message;
  EXPECT_EQ(link.value(), "https://sho.rt/Up1");
  EXPECT_EQ(upstream.ReceivedUrl(), address);
  EXPECT_EQ(upstream.ReceivedSignature(), "s3cr&t=1");
}

TEST(UpstreamBackend, TurnsEveryFailureIntoAGbkLine) {
  FakeUpstream upstream;
  // The client's status is 502 in each row; the upstream's own 500 or 404 shows up in the message
  // alone. /missing relies on the fake's fallback reply, and the last row on a port picked as
  // free, where the connection fails.
  const struct {
    std::string urlTemplate;
    int status;
    std::string message;
  } cases[] = {
      {upstream.Address("/words?url={url}"), 502, message::UpstreamBadAnswer},
      {upstream.Address("/html?url={url}"), 502, message::UpstreamBadAnswer},
      {upstream.Address("/broken?url={url}"), 502, message::UpstreamStatus(500)},
      {upstream.Address("/huge?url={url}"), 502, message::UpstreamBadAnswer},
      {upstream.Address("/missing?url={url}"), 502, message::UpstreamStatus(404)},
      {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/?url={url}", 502, message::UpstreamUnreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.urlTemplate);
    const auto link = ShortenVia(c.urlTemplate, "http://x.com/");
    // Must stop the test here, since refusal() is read next and a link that succeeded has none to
    // give.
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.refusal().status, c.status);
    EXPECT_EQ(link.refusal().message, c.message);
  }
}

TEST(UpstreamBackend, GivesUpOnASlowUpstreamInTime) {
  FakeUpstream upstream;
  // Started after the fake server is up and read before it is destroyed, so neither its start nor
  // its end counts towards the bound.
  const auto start = std::chrono::steady_clock::now();
  const auto link = ShortenVia(upstream.Address("/slow?url={url}"), "http://x.com/", 300ms);
  // Far past the time-out, far short of the upstream's answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.refusal().status, 504);
  EXPECT_EQ(link.refusal().message, message::UpstreamTimeout);
}

TEST(UpstreamBackend, EndingItsWaitsTellsEveryCallInFlightAndEachLaterOneAtOnce) {
  // A port that takes connections into its backlog and never answers.
  int port = 0;
  const int stalled = ListenOnLoopback(64, port);
  ASSERT_GE(stalled, 0);
  UpstreamSettings settings;
  settings.urlTemplate = "http://127.0.0.1:" + std::to_string(port) + "/create?url={url}";
  settings.totalTimeout = 60s;  // far past the test's bounds: only the end can tell them
  UpstreamBackend backend(settings);

  constexpr int Calls = 8;
  std::mutex mutex;
  std::vector<Checked<std::string>> told;
  // Takes the lock because the backend decides when, and on which thread, an answer is delivered.
  // It captures the mutex and the vector by reference, so both must live until the last call has
  // been told.
  const auto collect = [&](Checked<std::string> link) {
    std::lock_guard lock(mutex);
    told.push_back(std::move(link));
  };
  // Runs nine times: calls 0 to 7 are in flight when i reaches 8, then EndWaits runs and call 8 is
  // made on a backend that has already ended.
  for (int i = 0; i <= Calls; ++i) {
    if (i == Calls) backend.EndWaits();
    // The checks are passed as a shared pointer, as the call can outlast this statement;
    // ShortenVia can lend a local instead because Shorten blocks.
    backend.ShortenLater("is.gd", "http://x.com/" + std::to_string(i), std::make_shared<NoNewLinkChecks>(), collect);
  }
  // Told before EndWaits returned, and the one after it at once.
  std::lock_guard lock(mutex);
  // Nothing is waited for before this count, so an answer delivered late fails the test. Nine are
  // due, eight from before the end and one from after it.
  ASSERT_EQ(told.size(), size_t{Calls + 1});
  for (const auto& link : told) {
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.refusal().status, 502);
    EXPECT_EQ(link.refusal().message, message::UpstreamUnreachable);
  }
  ::close(stalled);
}

TEST(UpstreamBackend, ThroughTheRelayWithoutShowingTheSecret) {
  FakeUpstream upstream;
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  // The templates must be set before the relay is built from the configuration. One type gets a
  // working upstream and the other a failing one, both with the same secret, so one search of the
  // log covers success and failure.
  config.types["is.gd"].upstreamTemplate = upstream.Address("/simple?signature={secret}&url={url}");
  config.types["is.gd"].secret = "TopSecret42";
  config.types["dwz.cn"].upstreamTemplate = upstream.Address("/broken?signature={secret}&url={url}");
  config.types["dwz.cn"].secret = "TopSecret42";
  RunningRelay relay(config);

  // Capturing spans both posts and ends before the checks, so the log holds what the relay wrote
  // for them.
  testing::internal::CaptureStderr();
  const auto good = relay.PostForm("url=%20x.com%2Fpath%20&type=is.gd");
  const auto bad = relay.PostForm("url=x.com%2Fpath&type=dwz.cn");
  const std::string log = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(good && bad);
  EXPECT_EQ(good->status, 200);
  EXPECT_EQ(good->body, "https://sho.rt/Up1");
  EXPECT_EQ(upstream.ReceivedUrl(), "http://x.com/path");
  EXPECT_EQ(bad->status, 502);
  EXPECT_EQ(bad->body, message::UpstreamStatus(500));
  EXPECT_EQ(bad->Header("Content-Type"), "text/plain; charset=GBK");
  // Shows that the failure was logged at all; without it, the two searches for absent text below
  // would also pass on an empty log.
  EXPECT_NE(log.find("upstream for dwz.cn"), std::string::npos) << log;
  EXPECT_EQ(log.find("TopSecret42"), std::string::npos) << log;
  EXPECT_EQ(log.find("x.com"), std::string::npos) << "the log must not hold users' addresses: " << log;
  // The local tokens still mint their own links.
  const auto local = relay.PostForm("url=x.com%2Fpath&type=t.cn");
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->body.starts_with("http://127.0.0.1/")) << local->body;
}

TEST(UpstreamBackend, ABatchTakesNoLongerThanOneCallMay) {
  // Ten lines at 500 ms each against a time of 1.5 s: the first few get
  // their links, the rest the time-out line, and the worker is free again
  // after about the time one post may take, well before the 5 s that the
  // ten lines would take one after the other.
  FakeUpstream upstream;
  UpstreamSettings settings;
  settings.urlTemplate = upstream.Address("/steady?n={url}");
  settings.totalTimeout = 1500ms;
  settings.connectTimeout = 1500ms;
  UpstreamBackend backend(settings);
  std::vector<std::string> addresses;
  for (int i = 0; i < 10; ++i) addresses.push_back("L" + std::to_string(i));
  // One gate for each address, in the same order. The vector has its full size before pointers
  // into it are taken, because growing it later would leave them dangling.
  std::vector<NoNewLinkChecks> gates(addresses.size());
  std::vector<NewLinkChecks*> gatePointers;
  for (NoNewLinkChecks& gate : gates) gatePointers.push_back(&gate);

  const auto start = std::chrono::steady_clock::now();
  const auto links = backend.ShortenBatch("is.gd", PlainWishes(addresses), gatePointers);
  const auto took = std::chrono::steady_clock::now() - start;

  ASSERT_EQ(links.size(), addresses.size());
  // Lies between the 1.5 s limit and the 5 s of ten calls in a row, leaving a slow machine 2.5 s
  // to spare.
  EXPECT_LT(took, 4s);
  size_t answered = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    if (links[i].ok()) {
      EXPECT_EQ(i, answered) << "a line answered after one that timed out";
      EXPECT_EQ(links[i].value(), "https://sho.rt/" + addresses[i]);
      ++answered;
    } else {
      EXPECT_EQ(links[i].refusal().status, 504);
      EXPECT_EQ(links[i].refusal().message, message::UpstreamTimeout);
    }
  }
  EXPECT_GE(answered, 1u);
  // At 500 ms each, two answers fit well inside 1.5 s and the third falls right on the limit, so a
  // range is checked and not an exact count.
  EXPECT_LE(answered, 4u);
}

}  // namespace
