// The cap on stored links and the per-client quota, as the program meets
// them: a GBK line in place of a new link, the stored ones still answered.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/gbk_messages.h"
#include "limits/stored_link_count.h"
#include "relay_fixture.h"
#include "relay_process.h"

namespace {

// Status and body of /healthz up to the front's own figures.
std::string HealthBody(const RunningRelay& relay) {
  const auto answer = relay.Get("/healthz");
  if (!answer) return "no answer";
  return std::to_string(answer->status) + " " + answer->body.substr(0, answer->body.find("\nconnections: "));
}

TEST(LinkCap, PastItNewAddressesGet507AndStoredOnesStillAnswer) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.limits.maxLinks = 5;
  RunningRelay relay(config);

  std::vector<std::string> links;
  for (int i = 0; i < 5; ++i) {
    const auto answer = relay.PostForm("url=x.com/" + std::to_string(i) + "&type=t.cn");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    links.push_back(answer->body);
  }
  for (const char* type : {"t.cn", "is.gd"}) {
    SCOPED_TRACE(type);
    const auto full = relay.PostForm(std::string("url=x.com/new&type=") + type);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 507);
    EXPECT_EQ(full->body, message::StoreFull);
    EXPECT_EQ(full->Header("Content-Type"), "text/plain; charset=GBK");
  }
  const auto again = relay.PostForm("url=x.com/0&type=t.cn");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(again->body, links[0]);
  const auto redirect = relay.Get(PathOf(links[4]));
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 301);
  EXPECT_EQ(HealthBody(relay), "200 ok\nlinks: 5/5\nstorage: writable");
}

TEST(LinkCap, TheFlagSetsItInTheRealBinary) {
  TempDirectory directory;
  RelayProcess relay(RelayArguments(directory.File("links.db"), {"--max-links", "2"}));
  ASSERT_NE(relay.port(), 0) << relay.ErrorOutput();
  HttpClient client(relay.port());
  std::vector<int> statuses;
  for (const char* address : {"x.com/1", "x.com/2", "x.com/3", "x.com/1"}) {
    const auto answer = client.Post("/url.php", std::string("url=") + address + "&type=t.cn", FormType);
    statuses.push_back(answer ? answer->status : 0);
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 507, 200}));
  const auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body.substr(0, health->body.find("\nconnections: ")), "ok\nlinks: 2/2\nstorage: writable");
}

// Three links stored in the file of `config` by a relay without a cap.
void FillWithThreeLinks(const RelayConfig& config) {
  RunningRelay uncapped(config);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(uncapped.PostForm("url=x.com/" + std::to_string(i) + "&type=t.cn")->status, 200);
}

TEST(LinkCap, CountsTheLinksAlreadyInTheFile) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  ASSERT_NO_FATAL_FAILURE(FillWithThreeLinks(config));
  config.limits.maxLinks = 3;
  RunningRelay capped(config);
  EXPECT_EQ(HealthBody(capped), "200 ok\nlinks: 3/3\nstorage: writable");
  EXPECT_EQ(capped.PostForm("url=x.com/3&type=t.cn")->status, 507);
}

// The first posts after the start must already meet the links the file
// holds, however many come at once.
TEST(LinkCap, AFullFileRefusesTheFirstPostsRacingAtTheStart) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  ASSERT_NO_FATAL_FAILURE(FillWithThreeLinks(config));
  config.limits.maxLinks = 3;
  config.threads = 32;
  RunningRelay capped(config);
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 32; ++c) {
    clients.emplace_back([&, c] {
      const auto answer = capped.PostForm("url=first.example/" + std::to_string(c) + "&type=t.cn");
      if (answer && answer->status == 507) ++refused;
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(refused.load(), 32);
  EXPECT_EQ(capped.store().CountLinks(), 3u);
}

// The count read from the store at start may miss links that this relay
// stores while it is being read; a stale read must not undo them, or the
// cap would be passed by as many.
TEST(LinkCap, LinksStoredWhileTheCountIsReadAreKept) {
  StoredLinkCount count(3);
  const auto start = StoredLinkCount::Clock::now();
  ASSERT_TRUE(count.RefreshDue(start));
  ASSERT_TRUE(count.Reserve());
  ASSERT_TRUE(count.Reserve());
  count.Settle(true);
  count.Settle(true);
  count.Refreshed(0, start);  // read before those two were written
  EXPECT_EQ(count.count(), 2u);
  ASSERT_TRUE(count.Reserve());
  EXPECT_FALSE(count.Reserve()) << "the third place was the last";
  count.Settle(true);
  // A later read that sees them all counts each once.
  ASSERT_TRUE(count.RefreshDue(start + std::chrono::seconds(11)));
  count.Refreshed(3, start + std::chrono::seconds(11));
  EXPECT_EQ(count.count(), 3u);
}

// The read may also have seen links this relay was still storing; they
// are counted when they settle, not in the read as well, or the cap would
// refuse early.
TEST(LinkCap, LinksTheReadSawWhileTheyWereBeingStoredCountOnce) {
  StoredLinkCount count(3);
  const auto start = StoredLinkCount::Clock::now();
  ASSERT_TRUE(count.RefreshDue(start));
  ASSERT_TRUE(count.Reserve());
  ASSERT_TRUE(count.Reserve());
  count.Settle(true);
  count.Refreshed(2, start);  // saw both, one of them not yet settled
  count.Settle(true);
  EXPECT_EQ(count.count(), 2u);
  EXPECT_TRUE(count.Reserve()) << "the third place is still free";
}

// With nothing of its own being stored around it, a read is the figure,
// so links an operator deleted by hand free their places.
TEST(LinkCap, AQuietReadIsTheFigure) {
  StoredLinkCount count(3);
  const auto start = StoredLinkCount::Clock::now();
  ASSERT_TRUE(count.RefreshDue(start));
  count.Refreshed(3, start);
  EXPECT_FALSE(count.Reserve());
  ASSERT_TRUE(count.RefreshDue(start + std::chrono::seconds(11)));
  count.Refreshed(1, start + std::chrono::seconds(11));
  EXPECT_EQ(count.count(), 1u);
  EXPECT_TRUE(count.Reserve());
}

TEST(LinkCap, HoldsWhenManyClientsRaceForTheLastPlaces) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.threads = 32;
  config.limits.maxLinks = 10;
  RunningRelay relay(config);

  std::atomic<int> minted{0}, refused{0}, other{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 32; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < 5; ++i) {
        const auto answer = relay.PostForm("url=race.example/" + std::to_string(c * 5 + i) + "&type=t.cn");
        if (answer && answer->status == 200) ++minted;
        else if (answer && answer->status == 507) ++refused;
        else ++other;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(minted.load(), 10);
  EXPECT_EQ(refused.load(), 150);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(relay.store().CountLinks(), 10u);
}

TEST(LinkQuotaRefusal, ComesWithRetryAfterAndStoredLinksStillAnswer) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.limits.newLinksPerHour = 2;
  config.limits.limitLoopback = true;
  RunningRelay relay(config);
  const auto first = relay.PostForm("url=x.com/1&type=t.cn");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  ASSERT_EQ(relay.PostForm("url=x.com/2&type=t.cn")->status, 200);

  const auto over = relay.PostForm("url=x.com/3&type=t.cn");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 429);
  EXPECT_EQ(over->body, message::QuotaReached(60));
  EXPECT_EQ(over->Header("Content-Type"), "text/plain; charset=GBK");
  ASSERT_NE(over->Header("Retry-After"), "");
  const int retryAfter = std::stoi(over->Header("Retry-After"));
  EXPECT_GT(retryAfter, 3500);
  EXPECT_LE(retryAfter, 3600);
  const auto repeat = relay.PostForm("url=x.com/1&type=t.cn");
  ASSERT_TRUE(repeat);
  EXPECT_EQ(repeat->body, first->body);
}

}  // namespace
