// --max-connections against the real binary: at the cap the next
// connection gets the 503 line and is let go at once, the cap and the
// count show in /healthz, and once some close new ones are served again.
#include <gtest/gtest.h>

#include "core/gbk_messages.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "socket_crowd.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t Cap = 50;
// The relay's own deadlines are 30 s: anything that ends sooner was ended
// by the cap. The bounds leave a loaded machine its margin.
constexpr auto AtOnce = 5s;
// How long the relay may take to see that a client went away.
constexpr auto Noticed = 10s;

const std::string Post = FormPostRequest("url=http%3A%2F%2Fexample.com%2Fcap&type=t.cn");

// One kept-alive client asking /healthz for its "connections" line.
class CountWatcher {
 public:
  explicit CountWatcher(SocketCrowd& crowd) : crowd_(crowd), index_(crowd.Open(1).first) {}

  // The "connections" value of a fresh /healthz answer.
  std::string Ask() {
    crowd_.Send(index_, GetRequest("/healthz"));
    ++asked_;
    crowd_.PumpUntil([&] { return ParseAnswers(crowd_[index_].received).size() >= asked_; }, 2s);
    const auto answers = ParseAnswers(crowd_[index_].received);
    if (answers.size() < asked_) return "(no answer)";
    if (answers.back().status != 200 || !answers.back().body.starts_with("ok\n")) return answers.back().body;
    return HealthFields(answers.back().body)["connections"];
  }

  // Asks until the count reads `expected` or `Noticed` has passed; answers
  // the last reading.
  std::string AskUntil(const std::string& expected) {
    std::string seen = Ask();
    WaitUntil([&] { return seen == expected; }, Noticed, [&] {
      crowd_.PumpFor(50ms);
      seen = Ask();
    });
    return seen;
  }

 private:
  SocketCrowd& crowd_;
  size_t index_;
  size_t asked_ = 0;
};

std::string Fraction(size_t count) { return std::to_string(count) + "/" + std::to_string(Cap); }

TEST(ConnectionCap, PastTheCapANewConnectionGetsTheBusyLineAndIsClosed) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--sync", "normal", "--max-connections", std::to_string(Cap), "--request-timeout",
                                  "30", "--keep-alive-timeout", "30"});
  SocketCrowd crowd(relay->port());
  const auto held = crowd.Open(Cap - 1);
  CountWatcher watcher(crowd);  // the last one under the cap, still served
  EXPECT_EQ(watcher.AskUntil(Fraction(Cap)), Fraction(Cap));

  const auto refused = crowd.Open(3, Post);
  EXPECT_TRUE(crowd.PumpUntil([&] { return crowd.AllClosed(refused); }, AtOnce)) << "not let go at once";
  for (size_t i = refused.first; i < refused.first + refused.count; ++i) {
    const auto answers = ParseAnswers(crowd[i].received);
    ASSERT_EQ(answers.size(), 1u) << crowd[i].received;
    EXPECT_EQ(RefusalMismatch(answers[0], 503, message::ServerBusy), "");
    EXPECT_TRUE(RepeatedHeaders(answers[0]).empty()) << answers[0].headers;
  }
  EXPECT_EQ(crowd.OpenCount(held), Cap - 1) << "the cap must not cost those already in";
  EXPECT_EQ(watcher.AskUntil(Fraction(Cap)), Fraction(Cap));

  for (size_t i = held.first; i < held.first + 10; ++i) crowd.Close(i);
  EXPECT_EQ(watcher.AskUntil(Fraction(Cap - 10)), Fraction(Cap - 10));
  const auto next = crowd.Open(1, Post);
  crowd.PumpUntil([&] { return !ParseAnswers(crowd[next.first].received).empty(); }, AtOnce);
  const auto answers = ParseAnswers(crowd[next.first].received);
  ASSERT_EQ(answers.size(), 1u) << crowd[next.first].received;
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_TRUE(answers[0].body.starts_with("http://127.0.0.1/")) << answers[0].body;
}

}  // namespace
