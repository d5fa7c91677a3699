// The real binary with two worker threads and an upstream that takes
// every call and never answers: many more posts than threads wait on it at
// once, and meanwhile the relay answers its health, mints a local link and
// redirects it as if nothing waited. Each waiting post still gets its
// time-out line in the end.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/gbk_messages.h"
#include "free_port.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "socket_crowd.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t WaitingPosts = 24;  // twelve times the threads
constexpr auto UpstreamTimeout = 4000ms;

// Accepts every connection and holds it without a byte: the count of
// accepted calls says how many are waiting on it.
class SilentUpstream {
 public:
  SilentUpstream() : listener_(ListenOnLoopback(256, port_)) {
    if (listener_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~SilentUpstream() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : held_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  bool Listening() const { return listener_ >= 0; }
  size_t Accepted() const { return accepted_; }
  std::string Backend(const std::string& token) const {
    return token + "=http://127.0.0.1:" + std::to_string(port_) + "/create?url={url}";
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      held_.push_back(fd);
      ++accepted_;
    }
  }

  int port_ = 0;
  int listener_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> accepted_{0};
  std::vector<int> held_;  // the thread's until it is joined
  std::thread thread_;
};

TEST(UpstreamWaits, MorePostsThanThreadsWaitOnTheirSocketsOnly) {
  SilentUpstream upstream;
  ASSERT_TRUE(upstream.Listening());
  TempDirectory directory;
  auto relay = LaunchRelay(directory.File("links.db"),
                           {"--threads", "2", "--upstream-concurrency", "32", "--upstream-timeout",
                            std::to_string(UpstreamTimeout.count()), "--backend", upstream.Backend("is.gd")});
  const int port = relay->port();

  SocketCrowd crowd(port);
  const auto waiting = crowd.Open(WaitingPosts, FormPostRequest(FormFor("http://waiting.example/", "is.gd")));
  ASSERT_TRUE(WaitUntil([&] { return upstream.Accepted() >= WaitingPosts; }, 10s, [&] { crowd.PumpFor(10ms); }))
      << upstream.Accepted() << " of " << WaitingPosts << " calls reached the upstream with 2 worker threads";

  // With every call still waiting, the requests that need a worker are
  // answered.
  const RawAnswer health = RawExchange(port, GetRequest("/healthz"));
  EXPECT_EQ(health.status, 200) << health.body;
  const RawAnswer local = RawExchange(port, FormPostRequest(FormFor("http://local.example/now")));
  ASSERT_EQ(local.status, 200) << local.body;
  const std::string path = local.body.substr(local.body.rfind('/'));
  const RawAnswer redirect = RawExchange(port, GetRequest(path));
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(HeaderValue(redirect, "Location").value_or(""), "http://local.example/now");
  crowd.PumpFor(0ms);
  for (size_t i = waiting.first; i < waiting.first + waiting.count; ++i) {
    EXPECT_FALSE(crowd[i].firstByteAt) << "post " << i << " was answered before its upstream's time-out";
  }

  // Then each waiting post gets the time-out line, none a thread's limit.
  ASSERT_TRUE(crowd.PumpUntil([&] { return crowd.AllAnswered(waiting); }, UpstreamTimeout + 10s));
  for (size_t i = waiting.first; i < waiting.first + waiting.count; ++i) {
    SCOPED_TRACE(i);
    const auto answers = ParseAnswers(crowd[i].received);
    ASSERT_EQ(answers.size(), 1u) << crowd[i].received;
    EXPECT_EQ(RefusalMismatch(answers.front(), 504, message::UpstreamTimeout), "");
  }
}

}  // namespace
