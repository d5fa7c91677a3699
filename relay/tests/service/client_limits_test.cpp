// The per-client limits as RelayService applies them: who counts as one
// client, the rate limit and the quota of new links, and who is exempt.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "link_wishes.h"
#include "addresses/client_key.h"
#include "core/gbk_messages.h"
#include "limits/link_quota.h"
#include "limits/service_limits.h"
#include "memory_link_store.h"
#include "service/local_backend.h"
#include "service/relay_service.h"

namespace {

using namespace std::chrono_literals;

TEST(ClientKey, CountsAnIpv6ClientByItsSlash64AndAMappedOneAsIpv4) {
  const struct {
    const char* remote;
    const char* key;
    bool loopback;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7", false},
      {"::ffff:203.0.113.7", "203.0.113.7", false},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64", false},
      {"2001:DB8:1:2:ffff::1", "2001:db8:1:2::/64", false},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.8.9.10", "127.8.9.10", true},
      {"::ffff:127.0.0.1", "127.0.0.1", true},
      {"::1", "::/64", true},
      {"10.0.0.1", "10.0.0.1", false},
      {"::2", "::/64", false},
      {"0.0.0.0", "0.0.0.0", false},  // this machine in an address, never a client
      {"::", "::/64", false},
      {"::ffff:0.0.0.0", "0.0.0.0", false},
      {"localhost", "localhost", false},  // no address: nothing to exempt
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientKey(c.remote), c.key) << c.remote;
    EXPECT_EQ(IsLoopbackClient(c.remote), c.loopback) << c.remote;
  }
}

TEST(LinkQuota, AnHourFromTheFirstNewLinkThenAFreshOne) {
  LinkQuota quota(3);
  const auto start = LinkQuota::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(quota.Take("a", start + std::chrono::minutes(i))) << i;
  const auto wait = quota.Take("a", start + 10min);
  ASSERT_TRUE(wait);
  EXPECT_EQ(*wait, 50min);
  EXPECT_FALSE(quota.Take("b", start + 10min)) << "each client has its own";
  // A link given back, because it was not stored after all, is free again.
  quota.GiveBack("a", start + 2min);
  EXPECT_FALSE(quota.Take("a", start + 11min));
  EXPECT_TRUE(quota.Take("a", start + 11min));
  // The window ends an hour after it began, whatever came in between.
  EXPECT_TRUE(quota.Take("a", start + 59min));
  EXPECT_FALSE(quota.Take("a", start + 60min));
  // A link of an ended window, given back late, is nobody's.
  quota.GiveBack("a", start + 30min);
  EXPECT_FALSE(quota.Take("a", start + 61min));
  EXPECT_FALSE(quota.Take("a", start + 62min));
  EXPECT_TRUE(quota.Take("a", start + 63min));
}

// Answers every address with one link, at once: only the limits cost time.
class ConstantBackend : public LinkBackend {
 public:
  Checked<std::string> Shorten(const std::string&, const std::string&, NewLinkChecks&) override {
    return std::string("http://s.example/Const01");
  }
};

BackendMap ConstantBackends() {
  BackendMap backends;
  backends.emplace("t.cn", std::make_unique<ConstantBackend>());
  return backends;
}

// Posts from `client` as fast as the service answers; how many passed.
int PostsAllowed(RelayService& service, const std::string& client, int posts) {
  int allowed = 0;
  for (int i = 0; i < posts; ++i) {
    const auto link = service.Shorten("url=x.com&type=t.cn", client);
    if (link.ok()) {
      ++allowed;
      continue;
    }
    EXPECT_EQ(link.refusal().status, 429);
    EXPECT_EQ(link.refusal().message, message::RateLimited);
    EXPECT_EQ(link.refusal().retryAfterSeconds, 1);
  }
  return allowed;
}

TEST(ServiceRateLimit, ABurstOverTheDefaultIsRefusedForOthersButNotForLoopback) {
  MemoryLinkStore store;  // never reached
  const ServiceLimits defaults;
  RelayService service(store, ConstantBackends(), {}, defaults);

  const auto start = std::chrono::steady_clock::now();
  const int allowed = PostsAllowed(service, "203.0.113.7", 3000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The whole burst, plus what the rate refilled while the posts ran.
  EXPECT_GE(allowed, 1000);
  EXPECT_LE(allowed, 1000 + static_cast<int>(200 * seconds) + 1) << seconds << " s";
  EXPECT_EQ(PostsAllowed(service, "198.51.100.4", 1000), 1000) << "another client has its own bucket";

  for (const char* local : {"127.0.0.1", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_EQ(PostsAllowed(service, local, 3000), 3000) << local;
  }
}

TEST(ServiceRateLimit, TheFlagsTurnItOffOrOntoLoopbackAndAnIpv6NetworkIsOneClient) {
  MemoryLinkStore store;  // never reached
  ServiceLimits off;
  off.ratePerSecond = 0;
  RelayService unlimited(store, ConstantBackends(), {}, off);
  EXPECT_EQ(PostsAllowed(unlimited, "203.0.113.7", 3000), 3000);

  ServiceLimits loopbackToo;
  loopbackToo.limitLoopback = true;
  loopbackToo.ratePerSecond = 1;
  loopbackToo.rateBurst = 5;
  RelayService limited(store, ConstantBackends(), {}, loopbackToo);
  EXPECT_EQ(PostsAllowed(limited, "127.0.0.1", 20), 5);
  // One IPv6 subscriber network is one client, whichever address it picks.
  EXPECT_EQ(PostsAllowed(limited, "2001:db8:1:2::99", 20), 5);
  EXPECT_LE(PostsAllowed(limited, "2001:db8:1:2::100", 20), 1);
  EXPECT_EQ(PostsAllowed(limited, "2001:db8:1:3::1", 20), 5);
}

// The answers of a batch of `urls` from `client`: each line's link, or
// its refusal's status.
std::vector<std::string> BatchAnswers(RelayService& service, const std::vector<std::string>& urls,
                                      const std::string& client) {
  const auto lines = service.ShortenBatch(PlainBatch("t.cn", urls), client);
  if (!lines.ok()) return {"whole " + std::to_string(lines.refusal().status)};
  std::vector<std::string> answers;
  for (const ShortenedLine& line : lines.value()) {
    answers.push_back(line.link.ok() ? line.link.value() : std::to_string(line.link.refusal().status));
  }
  return answers;
}

TEST(ServiceRateLimit, ABatchCountsAsItsLinesAndThePagesAsOneRequestEach) {
  MemoryLinkStore store;  // never reached
  ServiceLimits limits;
  limits.ratePerSecond = 1;
  limits.rateBurst = 10;
  RelayService service(store, ConstantBackends(), {}, limits);
  const std::vector<std::string> ten(10, "x.com");

  EXPECT_EQ(BatchAnswers(service, ten, "203.0.113.7").size(), 10u);
  const auto refused = service.ShortenBatch(PlainBatch("t.cn", {"x.com"}), "203.0.113.7");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.refusal().status, 429);
  EXPECT_EQ(refused.refusal().message, message::RateLimited);
  EXPECT_EQ(refused.refusal().retryAfterSeconds, 1);
  EXPECT_EQ(service.CheckRate("203.0.113.7", 1)->status, 429) << "a page after the batch";
  EXPECT_EQ(PostsAllowed(service, "203.0.113.7", 5), 0) << "a post after the batch";

  // A batch larger than the burst passes on a full bucket and leaves it in
  // debt; the wait told for the next one covers what it needs.
  const std::vector<std::string> thirty(30, "x.com");
  EXPECT_EQ(BatchAnswers(service, thirty, "198.51.100.4").size(), 30u);
  const auto inDebt = service.ShortenBatch(PlainBatch("t.cn", ten), "198.51.100.4");
  ASSERT_FALSE(inDebt.ok());
  EXPECT_EQ(inDebt.refusal().retryAfterSeconds, 10);

  // Pages cost one each; the program's machine is not limited.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(service.CheckRate("192.0.2.1", 1), std::nullopt) << i;
  EXPECT_TRUE(service.CheckRate("192.0.2.1", 1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BatchAnswers(service, thirty, "127.0.0.1").size(), 30u);
}

class QuotaTest : public testing::Test {
 protected:
  RelayService& Service(std::uint64_t quota, std::uint64_t maxLinks = 0,
                        double ratePerSecond = ServiceLimits{}.ratePerSecond) {
    ServiceLimits limits;
    limits.newLinksPerHour = quota;
    limits.maxLinks = maxLinks;
    limits.ratePerSecond = ratePerSecond;
    BackendMap backends;
    backends.emplace("t.cn", std::make_unique<LocalBackend>(store_, "http://s.example/", 7));
    service_ = std::make_unique<RelayService>(store_, std::move(backends), OwnHostSet{}, limits);
    return *service_;
  }
  Checked<std::string> Post(const std::string& address, const std::string& client) {
    return service_->Shorten("url=" + address + "&type=t.cn", client);
  }

  MemoryLinkStore store_;
  std::unique_ptr<RelayService> service_;
};

TEST_F(QuotaTest, CountsNewLinksOnlyAndSaysWhenToTryAgain) {
  Service(3);
  const std::string client = "198.51.100.4";
  const auto first = Post("x.com/1", client);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(Post("x.com/2", client).ok());
  ASSERT_TRUE(Post("x.com/3", client).ok());
  // Repeats of stored links, in any spelling, are no new links.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Post("HTTP://X.COM:80/1", client).value(), first.value());

  const auto over = Post("x.com/4", client);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.refusal().status, 429);
  EXPECT_EQ(over.refusal().message, message::QuotaReached(60));
  EXPECT_GE(over.refusal().retryAfterSeconds, 3590);
  EXPECT_LE(over.refusal().retryAfterSeconds, 3600);
  // Another client, and the program on the relay's own machine, go on.
  EXPECT_TRUE(Post("x.com/4", "198.51.100.5").ok());
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Post("x.com/local/" + std::to_string(i), "127.0.0.1").ok()) << i;
}

TEST_F(QuotaTest, ALinkTheStoreFailedToKeepIsGivenBack) {
  Service(2);
  const std::string client = "198.51.100.4";
  store_.Fail(MemoryLinkStore::Writes);
  for (int i = 0; i < 5; ++i) {
    const auto failed = Post("x.com/failed/" + std::to_string(i), client);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.refusal().status, 500);
  }
  store_.Fail(MemoryLinkStore::None);
  EXPECT_TRUE(Post("x.com/1", client).ok());
  EXPECT_TRUE(Post("x.com/2", client).ok());
  EXPECT_FALSE(Post("x.com/3", client).ok());
}

TEST_F(QuotaTest, ABatchTakesTheQuotaAndTheCapLineByLineForNewLinksOnly) {
  Service(3);
  const std::string client = "198.51.100.4";
  const std::string stored = Post("x.com/stored", "127.0.0.1").value();
  const std::vector<std::string> answers = BatchAnswers(
      *service_, {"x.com/1", "X.COM/1", "ftp://x.com/", "x.com/stored", "x.com/2", "x.com/3", "x.com/4", "x.com/1"},
      client);
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_EQ(answers[1], answers[0]) << "a repeat, in another spelling, is one new link";
  EXPECT_EQ(answers[7], answers[0]);
  EXPECT_EQ(answers[2], "400");
  EXPECT_EQ(answers[3], stored) << "a stored address costs no quota";
  EXPECT_TRUE(answers[4].starts_with("http://s.example/") && answers[5].starts_with("http://s.example/"));
  EXPECT_EQ(answers[6], "429") << "the fourth new link is over the quota";
  const std::set<std::string> distinct(answers.begin(), answers.end());
  EXPECT_EQ(distinct.size(), 6u);

  // The cap applies line by line too, a client's quota or not.
  Service(0, store_.CountLinks() + 2);
  const std::vector<std::string> capped = BatchAnswers(*service_, {"y.com/1", "x.com/2", "y.com/2", "y.com/3"}, client);
  EXPECT_EQ(capped, (std::vector<std::string>{capped[0], answers[4], capped[2], "507"}));
}

TEST_F(QuotaTest, ABatchTheStoreFailedToKeepGivesItsQuotaBack) {
  Service(2);
  const std::string client = "198.51.100.4";
  store_.Fail(MemoryLinkStore::Writes);
  EXPECT_EQ(BatchAnswers(*service_, {"x.com/f1", "x.com/f2"}, client), (std::vector<std::string>{"500", "500"}));
  store_.Fail(MemoryLinkStore::None);
  const std::vector<std::string> answers = BatchAnswers(*service_, {"x.com/1", "x.com/2", "x.com/3"}, client);
  EXPECT_TRUE(answers[0].starts_with("http://") && answers[1].starts_with("http://"));
  EXPECT_EQ(answers[2], "429");
}

// Over a store whose insert tells a repeat, a repeat not looked up first
// holds a link of the quota, or a place under the cap, until its insert
// answers; every one must come back, and near the end addresses are
// looked up first, so that no new address is refused beside a repeat.
TEST_F(QuotaTest, ARepeatToldByTheInsertGivesItsQuotaOrItsPlaceBack) {
  store_.tellsRepeats = true;
  const std::string client = "198.51.100.4";
  constexpr std::uint64_t Room = RoomBesideAnUnseenAddress + 3;
  for (const bool cap : {false, true}) {
    SCOPED_TRACE(cap ? "cap" : "quota");
    const std::string prefix = cap ? "x.com/capped/" : "x.com/quota/";
    // Past the rate's burst, which is not what is tried here.
    Service(cap ? 0 : Room, cap ? store_.CountLinks() + Room : 0, 0);
    const std::string first = Post(prefix + "first", client).value();
    const int lookupsBefore = store_.pairLookups;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Post(prefix + "first", client).value(), first) << i;
    EXPECT_EQ(store_.pairLookups, lookupsBefore) << "with room to spare, a repeat is told by its insert alone";
    for (std::uint64_t i = 1; i < Room; ++i) ASSERT_TRUE(Post(prefix + std::to_string(i), client).ok()) << i;
    EXPECT_GT(store_.pairLookups, lookupsBefore) << "near the end, addresses are looked up first";
    EXPECT_EQ(Post(prefix + "first", client).value(), first) << "a repeat still answers at the end";
    const auto over = Post(prefix + "over", client);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.refusal().status, cap ? 507 : 429);
  }
}

TEST_F(QuotaTest, ZeroTurnsItOff) {
  Service(0);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(Post("x.com/" + std::to_string(i), "198.51.100.4").ok()) << i;
}

}  // namespace
