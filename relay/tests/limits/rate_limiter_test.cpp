#include <gtest/gtest.h>

#include "limits/link_quota.h"
#include "limits/rate_limiter.h"
#include "limits/service_limits.h"

namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, AllowsABurstThenRefillsAtTheRate) {
  RateLimiter limiter(5, 5);
  const auto start = RateLimiter::Clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1", start)) << i;
  EXPECT_FALSE(limiter.Allow("10.0.0.1", start));
  EXPECT_FALSE(limiter.Allow("10.0.0.1", start + 100ms));  // 0.5 of a token
  EXPECT_TRUE(limiter.Allow("10.0.0.1", start + 200ms));
  EXPECT_FALSE(limiter.Allow("10.0.0.1", start + 200ms));
  // A long pause refills to the burst size, not beyond.
  const auto later = start + 1h;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.Allow("10.0.0.1", later)) << i;
  EXPECT_FALSE(limiter.Allow("10.0.0.1", later));
}

TEST(RateLimiter, TheDefaultsTakeABurstOf1000ThenTwoHundredASecond) {
  const ServiceLimits defaults;
  RateLimiter limiter(defaults.ratePerSecond, defaults.rateBurst);
  const auto start = RateLimiter::Clock::now();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.Allow("203.0.113.7", start)) << i;
  EXPECT_FALSE(limiter.Allow("203.0.113.7", start));
  EXPECT_TRUE(limiter.Allow("203.0.113.7", start + 5ms));
  EXPECT_FALSE(limiter.Allow("203.0.113.7", start + 5ms));
  // A second at the rate: 200 more, not 201.
  int allowed = 0;
  for (int ms = 6; ms <= 1005; ++ms) allowed += limiter.Allow("203.0.113.7", start + std::chrono::milliseconds(ms));
  EXPECT_EQ(allowed, 200);
}

TEST(RateLimiter, ARequestOfManyTakesThatManyAndOneOverTheBurstLeavesADebt) {
  RateLimiter limiter(10, 20);
  const auto start = RateLimiter::Clock::now();
  EXPECT_TRUE(limiter.Allow("a", start, 15));
  EXPECT_FALSE(limiter.Allow("a", start, 6)) << "5 left";
  EXPECT_TRUE(limiter.Allow("a", start, 5));
  EXPECT_FALSE(limiter.Allow("a", start));

  // 50 on a full bucket of 20 passes, and the next request waits for the
  // debt of 30 to be paid at 10 a second, then for its own token.
  EXPECT_TRUE(limiter.Allow("b", start, 50));
  EXPECT_FALSE(limiter.Allow("b", start + 3s));
  EXPECT_FALSE(limiter.Allow("b", start + 3s + 50ms));
  EXPECT_TRUE(limiter.Allow("b", start + 3s + 100ms));
  // A refused request of many cost nothing.
  EXPECT_TRUE(limiter.Allow("c", start, 1));
  EXPECT_FALSE(limiter.Allow("c", start, 25));
  EXPECT_TRUE(limiter.Allow("c", start, 19));
}

TEST(RateLimiter, SaysWhoIsExhaustedWithoutTakingARequest) {
  RateLimiter limiter(10, 2);
  const auto start = RateLimiter::Clock::now();
  EXPECT_FALSE(limiter.Exhausted("a", start)) << "a client never seen has its burst";
  EXPECT_TRUE(limiter.Allow("a", start));
  EXPECT_FALSE(limiter.Exhausted("a", start));
  EXPECT_FALSE(limiter.Exhausted("a", start)) << "asking took nothing";
  EXPECT_TRUE(limiter.Allow("a", start));
  EXPECT_TRUE(limiter.Exhausted("a", start));
  EXPECT_TRUE(limiter.Exhausted("a", start + 50ms));
  EXPECT_FALSE(limiter.Exhausted("a", start + 150ms)) << "one request refilled";
  EXPECT_TRUE(limiter.Allow("a", start + 150ms));
}

TEST(RateLimiter, CountsEachClientApart) {
  RateLimiter limiter(1, 1);
  const auto now = RateLimiter::Clock::now();
  EXPECT_TRUE(limiter.Allow("10.0.0.1", now));
  EXPECT_FALSE(limiter.Allow("10.0.0.1", now));
  EXPECT_TRUE(limiter.Allow("10.0.0.2", now));
}

TEST(RateLimiter, ForgettingIdleClientsChangesNoAnswer) {
  RateLimiter limiter(2, 2);
  const auto start = RateLimiter::Clock::now();
  EXPECT_TRUE(limiter.Allow("busy", start));
  EXPECT_TRUE(limiter.Allow("busy", start));
  EXPECT_TRUE(limiter.Allow("idle", start));
  // Past the sweep interval; "busy" keeps spending, so its bucket must be
  // kept with its low level.
  const auto later = start + 61s;
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(limiter.Allow("busy", later));
  EXPECT_FALSE(limiter.Allow("busy", later));
  EXPECT_TRUE(limiter.Allow("idle", later));
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// Past its room a table forgets the client unused longest, and only that
// one: a rate of one request an hour shows who is still known.
TEST(ClientTables, ForgetTheLeastRecentlySeenClientPastTheirRoom) {
  RateLimiter limiter(1.0 / 3600, 1, 2);
  const auto now = RateLimiter::Clock::now();
  EXPECT_TRUE(limiter.Allow("a", now));
  EXPECT_TRUE(limiter.Allow("b", now));
  EXPECT_FALSE(limiter.Allow("a", now));  // seen after b
  EXPECT_TRUE(limiter.Allow("c", now));   // b goes
  EXPECT_FALSE(limiter.Allow("a", now));
  EXPECT_TRUE(limiter.Allow("b", now)) << "forgotten, b starts with a full bucket";  // c goes
  EXPECT_FALSE(limiter.Allow("a", now));
  EXPECT_TRUE(limiter.Allow("c", now));

  LinkQuota quota(1, 1h, 2);
  EXPECT_FALSE(quota.Take("a", now));
  EXPECT_FALSE(quota.Take("b", now));
  EXPECT_TRUE(quota.Take("a", now));   // a's link of this hour is made
  EXPECT_FALSE(quota.Take("c", now));  // b goes
  EXPECT_TRUE(quota.Take("a", now));
  EXPECT_FALSE(quota.Take("b", now)) << "forgotten, b starts a new hour";
  quota.GiveBack("c", now);  // c is gone: nothing to give back, nothing made
  EXPECT_TRUE(quota.Take("a", now));
}

TEST(ClientTables, AFloodOfDistinctClientsKeepsOnlyTheLatest) {
  constexpr int Room = 1000;
  RateLimiter limiter(1.0 / 3600, 1, Room);
  LinkQuota quota(1, 1h, Room);
  const auto now = RateLimiter::Clock::now();
  for (int i = 0; i < 100 * Room; ++i) {
    ASSERT_TRUE(limiter.Allow("client " + std::to_string(i), now));
    ASSERT_FALSE(quota.Take("client " + std::to_string(i), now));
  }
  // The last Room are known, every earlier one is forgotten.
  for (int i = 99 * Room; i < 100 * Room; ++i) {
    EXPECT_FALSE(limiter.Allow("client " + std::to_string(i), now)) << i;
    EXPECT_TRUE(quota.Take("client " + std::to_string(i), now)) << i;
  }
  EXPECT_TRUE(limiter.Allow("client 0", now));
  EXPECT_FALSE(quota.Take("client 0", now));
}

}  // namespace
