// What an upstream's answers may not do to the relay: steer it to another
// address with a redirect, or take the workers that local links need.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/gbk_messages.h"
#include "fake_http_server.h"
#include "free_port.h"
#include "relay_fixture.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(UpstreamRedirects, AreNotFollowedAnywhere) {
  // The address an attacker wants the relay to fetch.
  std::atomic<int> internalHits{0};
  FakeHttpServer internal([&](const FakeRequest&) {
    ++internalHits;
    return FakeReply(200, "text/plain", "https://sho.rt/from-internal");
  });

  const std::string target = internal.Address("/internal-admin?secret=1");
  FakeHttpServer upstream([&](const FakeRequest& request) {
    FakeReply reply(std::stoi(request.path.substr(1)), "text/plain", "https://sho.rt/in-the-body");
    reply.headers.emplace_back("Location", target);
    return reply;
  });

  TempDirectory directory;
  const RelayConfig config = TestConfig(directory);
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    RelayConfig redirecting = config;
    redirecting.databasePath = directory.File("links-" + std::to_string(status) + ".db");
    redirecting.types["is.gd"].upstreamTemplate = upstream.Address("/" + std::to_string(status) + "?url={url}");
    RunningRelay relay(redirecting);
    testing::internal::CaptureStderr();
    const auto answer = relay.PostForm("url=x.com&type=is.gd");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 502);
    EXPECT_EQ(answer->body, message::UpstreamStatus(status));
    EXPECT_NE(log.find("a redirect, not followed"), std::string::npos) << log;
  }
  EXPECT_EQ(internalHits.load(), 0) << "the relay fetched the address an upstream redirected to";
}

// A port that takes connections into its backlog and never answers.
class StalledUpstream {
 public:
  StalledUpstream() : fd_(ListenOnLoopback(256, port_)) {}
  ~StalledUpstream() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Listening() const { return fd_ >= 0; }
  std::string Template() const { return "http://127.0.0.1:" + std::to_string(port_) + "/create?url={url}"; }

 private:
  int port_ = 0;
  int fd_;
};

TEST(UpstreamConcurrency, AStalledUpstreamHoldsOnlyItsBoundOfCalls) {
  StalledUpstream stalled;
  ASSERT_TRUE(stalled.Listening());
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.threads = 64;  // as shipped, with the default upstream bound of 16
  config.upstreamTimeout = 10000ms;
  config.types["is.gd"].upstreamTemplate = stalled.Template();
  RunningRelay relay(config);
  ASSERT_EQ(config.upstreamConcurrency, 16u);

  constexpr int Posts = 100;
  std::atomic<int> busy{0}, timedOut{0}, other{0};
  std::atomic<long> slowestBusyMs{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < Posts; ++i) {
    posters.emplace_back([&, i] {
      const auto start = Clock::now();
      const auto answer = relay.PostForm("url=x.com/" + std::to_string(i) + "&type=is.gd");
      const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (answer && answer->status == 503) {
        EXPECT_EQ(answer->body, message::UpstreamBusy);
        EXPECT_EQ(answer->Header("Retry-After"), "1");
        long seen = slowestBusyMs.load();
        while (ms > seen && !slowestBusyMs.compare_exchange_weak(seen, ms)) {
        }
        ++busy;
      } else if (answer && answer->status == 504) {
        ++timedOut;
      } else {
        ++other;
      }
    });
  }
  // Once the excess is refused, the bound's share of calls hangs upstream.
  WaitUntil([&] { return busy.load() >= Posts - 16; }, 20s, 10ms);
  ASSERT_EQ(busy.load(), Posts - 16);

  // Meanwhile local links are minted and redirected as if nothing hung.
  long slowestLocalMs = 0;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    const auto link = relay.PostForm("url=local.example/" + std::to_string(i) + "&type=t.cn");
    ASSERT_TRUE(link);
    ASSERT_EQ(link->status, 200) << link->body;
    const auto redirect = relay.Get(PathOf(link->body));
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 301);
    slowestLocalMs = std::max<long>(
        slowestLocalMs, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }
  EXPECT_EQ(timedOut.load(), 0) << "the local posts were to run while the upstream calls still hung";
  for (auto& poster : posters) poster.join();

  std::cout << "slowest 503: " << slowestBusyMs.load() << " ms, slowest local post and redirect: " << slowestLocalMs
            << " ms\n";
  // Bounds generous for a slow machine under the sanitizers; a worker
  // waiting for the upstream would take the full 10 s.
  EXPECT_LT(slowestLocalMs, 2000);
  EXPECT_LT(slowestBusyMs.load(), 3000);
  EXPECT_EQ(timedOut.load(), 16);
  EXPECT_EQ(other.load(), 0);
}

}  // namespace
