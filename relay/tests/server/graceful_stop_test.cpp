// SIGTERM to the real binary in the middle of its work: posts waiting on
// an upstream, a steady run of local posts, and 64 clients trickling a
// request byte by byte. What is in progress is answered, every link
// answered redirects after a restart on the same database, nothing new is
// served, and the process is gone within two seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/gbk_messages.h"
#include "fake_http_server.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "socket_crowd.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = SocketCrowd::Clock;

// The upstream answers this long after it is asked: the relay's posts to
// it are in progress when the signal comes.
constexpr auto UpstreamDelay = 1000ms;
constexpr int UpstreamPosts = 4;
constexpr size_t Tricklers = 64;
constexpr size_t LoadClients = 8;
// A post sent this long before the signal has surely been read: it is in
// progress, or done, and must be answered.
constexpr auto SurelyRead = 200ms;
constexpr auto StopBound = 2s;
constexpr auto HardBound = 5s;

struct Post {
  std::string address;
  Clock::time_point sentAt;
  RawAnswer answer;  // status 0: none came
};

// Posts new local addresses one after the other on one kept-alive
// connection (a new one after each close) until the relay stops answering.
class LocalLoad {
 public:
  explicit LocalLoad(int port) {
    for (size_t c = 0; c < LoadClients; ++c) threads_.emplace_back([this, port, c] { Run(port, c); });
  }
  ~LocalLoad() { Join(); }

  void Join() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  size_t Answered() const { return answered_; }
  std::vector<Post> Posts() {
    std::lock_guard lock(mutex_);
    return posts_;
  }

 private:
  void Run(int port, size_t client) {
    std::unique_ptr<RawConnection> connection;
    for (size_t n = 0;; ++n) {
      if (!connection) {
        try {
          connection = std::make_unique<RawConnection>(port);
        } catch (const std::exception&) {
          return;  // the relay no longer accepts
        }
      }
      Post post{"http://stop.example/" + std::to_string(client) + "/" + std::to_string(n), {}, {}};
      const bool sent = connection->Send(FormPostRequest(FormFor(post.address)));
      post.sentAt = Clock::now();
      const auto answers = connection->ReadAnswers(1, 3000ms);
      if (!answers.empty()) post.answer = answers[0];
      Record(post);
      if (post.answer.status != 0 && post.answer.status != 200) return;
      if (!sent || answers.empty() || HeaderValue(post.answer, "Connection") == "close") connection.reset();
    }
  }

  void Record(const Post& post) {
    std::lock_guard lock(mutex_);
    posts_.push_back(post);
    if (post.answer.status == 200) ++answered_;
  }

  std::mutex mutex_;
  std::vector<Post> posts_;
  std::atomic<size_t> answered_ = 0;
  std::vector<std::thread> threads_;
};

TEST(GracefulStop, SigtermUnderLoadAnswersWhatIsInProgressAndExitsInTime) {
  TempDirectory directory;
  // Each request gets a link of its own: https://up.example/1, /2, ...
  std::atomic<int> minted{0};
  FakeHttpServer upstream(
      [&](const FakeRequest&) { return FakeReply(200, "text/plain", "https://up.example/" + std::to_string(++minted)); },
      UpstreamDelay);
  const std::string upstreamTemplate = "is.gd=" + upstream.Address("/create?url={url}");
  // The shipped sync mode: every answered link is on disk.
  const std::vector<std::string> options = {"--backend", upstreamTemplate, "--request-timeout", "30",
                                            "--keep-alive-timeout", "30"};
  auto relay = LaunchRelay(directory.File("links.db"), options);
  const int port = relay->port();

  SocketCrowd crowd(port);
  const auto tricklers = crowd.Open(Tricklers, "POST /url.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Trickle: ");
  const auto upstreamPosts =
      crowd.Open(UpstreamPosts, FormPostRequest(FormFor("http://upstream.example/in-flight", "is.gd")));
  auto trickleOn = Clock::now();
  const auto pump = [&](Clock::duration span) {
    crowd.PumpFor(span);
    if (Clock::now() < trickleOn) return;
    for (size_t i = tricklers.first; i < tricklers.first + tricklers.count; ++i) crowd.Send(i, "a");
    trickleOn = Clock::now() + 100ms;
  };

  LocalLoad load(port);
  WaitUntil([&] { return upstream.Requests() >= UpstreamPosts && load.Answered() >= 100; }, 10s, [&] { pump(20ms); });
  ASSERT_EQ(upstream.Requests(), UpstreamPosts) << "the posts never reached the upstream";
  ASSERT_GE(load.Answered(), 100u) << "the local load did not get going";
  ASSERT_EQ(crowd.OpenCount(tricklers), Tricklers) << "the trickling clients must still be in progress";

  const auto signalled = Clock::now();
  ASSERT_EQ(kill(relay->pid(), SIGTERM), 0);
  bool probed = false;
  std::optional<RawAnswer> probeAnswer;
  while (!EndsWithin(relay->pid(), 0ms) && Clock::now() - signalled < HardBound) {
    pump(10ms);
    if (!probed && Clock::now() - signalled > 300ms) {
      // A newcomer while the work in progress finishes: not served.
      probed = true;
      try {
        RawConnection newcomer(port);
        newcomer.Send(FormPostRequest(FormFor("http://stop.example/newcomer", "t.cn")));
        const auto answers = newcomer.ReadAnswers(1, 500ms);
        if (!answers.empty()) probeAnswer = answers[0];
      } catch (const std::exception&) {
        // Refused: the listener is closed.
      }
    }
  }
  const auto stopTook = Clock::now() - signalled;
  const bool ended = EndsWithin(relay->pid(), 0ms);
  if (!ended) relay->KillAndWait(SIGKILL);
  ASSERT_TRUE(ended) << "still running " << HardBound.count() << " s after SIGTERM";
  EXPECT_EQ(relay->WaitForExit(), 0) << relay->ErrorOutput();
  EXPECT_LT(stopTook, StopBound) << std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()
                                 << " ms from SIGTERM to exit";
  crowd.PumpFor(100ms);
  load.Join();

  for (size_t i = upstreamPosts.first; i < upstreamPosts.first + upstreamPosts.count; ++i) {
    const auto answers = ParseAnswers(crowd[i].received);
    ASSERT_EQ(answers.size(), 1u) << "a post waiting on the upstream was dropped: " << crowd[i].received;
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_TRUE(answers[0].body.starts_with("https://up.example/")) << answers[0].body;
  }
  EXPECT_TRUE(!probeAnswer || probeAnswer->status != 200) << "a new post was served after SIGTERM";

  std::vector<Post> answered;
  for (const Post& post : load.Posts()) {
    if (post.answer.status == 200) {
      answered.push_back(post);
    } else if (post.sentAt < signalled - SurelyRead) {
      ADD_FAILURE() << post.address << " was sent before SIGTERM and answered " << post.answer.status << " "
                    << post.answer.body;
    } else if (post.answer.status != 0) {
      EXPECT_EQ(RefusalMismatch(post.answer, 503, message::ServerStopping), "") << post.address;
    }
  }

  relay = LaunchRelay(directory.File("links.db"), options);
  RawConnection check(relay->port());
  std::string redirects;
  for (const Post& post : answered) redirects += GetRequest(post.answer.body.substr(post.answer.body.rfind('/')));
  check.Send(redirects);
  const auto answers = check.ReadAnswers(answered.size());
  ASSERT_EQ(answers.size(), answered.size());
  for (size_t i = 0; i < answered.size(); ++i) {
    EXPECT_EQ(answers[i].status, 301) << answered[i].address;
    EXPECT_EQ(HeaderValue(answers[i], "Location"), answered[i].address);
  }
}

}  // namespace
