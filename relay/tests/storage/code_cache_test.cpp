#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "memory_link_store.h"
#include "storage/cached_link_store.h"
#include "storage/code_cache.h"

namespace {

TEST(CodeCache, ForgetsTheLeastRecentlyUsedCodeFirst) {
  // One part, so that the order of use is exact. Each step is an action on
  // the cache and what it holds afterwards.
  struct Step {
    const char* action;  // "+code" remembers, "?code" looks up
    const char* expected;  // for a lookup: the address, "" for none
  };
  const Step steps[] = {
      {"+a", ""}, {"+b", ""}, {"+c", ""},
      {"?a", "http://a/"},     // a is now the most recent: b is next to go
      {"+d", ""},              // over capacity: b goes
      {"?b", ""}, {"?c", "http://c/"}, {"?d", "http://d/"},
      {"+a", ""},              // already there: no second copy, nothing goes
      {"?a", "http://a/"}, {"?c", "http://c/"}, {"?d", "http://d/"},
      {"+e", ""},              // a was used least recently
      {"?a", ""}, {"?e", "http://e/"},
  };
  CodeCache cache(3, 1);
  for (const Step& step : steps) {
    const std::string code = step.action + 1;
    if (step.action[0] == '+') {
      cache.Remember(code, "http://" + code + "/");
    } else {
      EXPECT_EQ(cache.Find(code).value_or(""), step.expected) << step.action;
    }
    EXPECT_LE(cache.Size(), 3u);
  }
}

TEST(CodeCache, HoldsExactlyItsCapacityOverAllParts) {
  for (const size_t capacity : {size_t{1}, size_t{5}, size_t{17}, size_t{1000}}) {
    CodeCache cache(capacity);
    for (int i = 0; i < 5000; ++i) cache.Remember("code" + std::to_string(i), "http://x/");
    EXPECT_LE(cache.Size(), capacity);
    // With far more codes than room, every part ends up full.
    EXPECT_EQ(cache.Size(), capacity);
  }
}

TEST(CodeCache, ACapacityOfZeroKeepsNothing) {
  CodeCache cache(0);
  cache.Remember("abc", "http://x/");
  EXPECT_EQ(cache.Find("abc"), std::nullopt);
  EXPECT_EQ(cache.Size(), 0u);
}

TEST(CodeCache, ThreadsSeeOnlyTheAddressOfTheirCode) {
  CodeCache cache(64, 4);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4000; ++i) {
        const std::string code = "c" + std::to_string((i * 7 + t) % 200);
        cache.Remember(code, "http://" + code + "/");
        if (auto found = cache.Find(code); found && *found != "http://" + code + "/") ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.Size(), 64u);
}

class CachedLinkStoreTest : public testing::Test {
 protected:
  CachedLinkStoreTest() {
    auto memory = std::make_unique<MemoryLinkStore>();
    memory_ = memory.get();
    store_ = std::make_unique<CachedLinkStore>(std::move(memory), 100);
  }

  MemoryLinkStore* memory_;
  std::unique_ptr<CachedLinkStore> store_;
};

TEST_F(CachedLinkStoreTest, AsksTheStoreOnceForACodeItFound) {
  memory_->Add({"Abc1234", "t.cn", "http://x.com/"});
  EXPECT_EQ(store_->FindAddressByCode("Abc1234"), "http://x.com/");
  EXPECT_EQ(store_->FindAddressByCode("Abc1234"), "http://x.com/");
  EXPECT_EQ(memory_->addressLookups.load(), 1);
}

TEST_F(CachedLinkStoreTest, AsksAgainForACodeNotFound) {
  EXPECT_EQ(store_->FindAddressByCode("Later01"), std::nullopt);
  memory_->Add({"Later01", "t.cn", "http://later.example/"});  // minted meanwhile, by another relay
  EXPECT_EQ(store_->FindAddressByCode("Later01"), "http://later.example/");
  EXPECT_EQ(memory_->addressLookups.load(), 2);
}

TEST_F(CachedLinkStoreTest, RemembersWhatAnInsertToldIt) {
  ASSERT_EQ(store_->Insert({"New0001", "t.cn", "http://new.example/"}).outcome, InsertResult::Outcome::Inserted);
  const InsertResult taken = store_->Insert({"New0002", "t.cn", "http://new.example/"});
  ASSERT_EQ(taken.outcome, InsertResult::Outcome::AddressTaken);
  EXPECT_EQ(taken.existingCode, "New0001");
  EXPECT_EQ(store_->Insert({"New0001", "t.cn", "http://other.example/"}).outcome, InsertResult::Outcome::CodeTaken);
  EXPECT_EQ(store_->FindAddressByCode("New0001"), "http://new.example/");
  EXPECT_EQ(memory_->addressLookups.load(), 0);
  EXPECT_EQ(store_->FindCodeByTypeAndAddress("t.cn", "http://new.example/"), "New0001");
}

TEST_F(CachedLinkStoreTest, RemembersABatchButAsksTheStoreForWholeLinks) {
  memory_->Add({"Old0001", "t.cn", "http://old.example/"});
  const std::vector<InsertResult> results = store_->InsertBatch({{"New0001", "t.cn", "http://a.example/"},
                                                                 {"New0002", "t.cn", "http://old.example/"},
                                                                 {"New0001", "t.cn", "http://b.example/"}});
  const std::vector<InsertResult> expected = {{InsertResult::Outcome::Inserted, ""},
                                              {InsertResult::Outcome::AddressTaken, "Old0001"},
                                              {InsertResult::Outcome::CodeTaken, ""}};
  EXPECT_EQ(results, expected);
  EXPECT_EQ(store_->FindAddressByCode("New0001"), "http://a.example/");
  EXPECT_EQ(store_->FindAddressByCode("Old0001"), "http://old.example/");
  EXPECT_EQ(memory_->addressLookups.load(), 0);
  EXPECT_EQ(store_->FindAddressByCode("New0002"), std::nullopt) << "the code that lost is no link";

  // The page's record is the store's, even for a code held in memory.
  const auto record = store_->FindLink("New0001");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->address, "http://a.example/");
  EXPECT_EQ(memory_->linkLookups.load(), 1);
  memory_->Fail(MemoryLinkStore::Everything, "server gone");
  EXPECT_THROW(store_->FindLink("New0001"), StorageError);
}

// However it came to be known, inserted, in a batch or found after a miss:
// a link that ends only at a time is remembered with that time; one with a
// limit on its visits never is, even with a time too, as only the database
// counts its visits.
TEST_F(CachedLinkStoreTest, RemembersTheTimeOfALinkThatEndsAtATimeAndNeverALimitedOne) {
  const std::chrono::sys_seconds at{std::chrono::seconds(1800000000)};
  const struct {
    const char* name;
    LinkEnd end;
    bool remembered;
  } cases[] = {
      {"a time alone", {at, std::nullopt}, true},
      {"a limit alone", {std::nullopt, 5}, false},
      {"a time and a limit", {at, 5}, false},
  };
  for (const auto& kind : cases) {
    SCOPED_TRACE(kind.name);
    const std::string prefix = kind.end.maxVisits ? (kind.end.expires ? "Both" : "Limi") : "Time";
    ASSERT_EQ(store_->Insert({prefix + "001", "t.cn", "http://ends.example/", "", false, kind.end}).outcome,
              InsertResult::Outcome::Inserted);
    store_->InsertBatch({{prefix + "002", "t.cn", "http://ends.example/", "", false, kind.end}});
    memory_->Add({prefix + "003", "t.cn", "http://ends.example/", "", false, kind.end});
    const size_t lookups = memory_->addressLookups.load();
    EXPECT_EQ(store_->FindTargetWithoutWaiting(prefix + "003"), std::nullopt) << "stored behind the cache";
    const auto found = store_->FindTargetAfterMiss(prefix + "003");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->end, kind.end) << "the store's end, whole";
    for (const char* number : {"001", "002", "003"}) {
      SCOPED_TRACE(number);
      const auto target = store_->FindTargetWithoutWaiting(prefix + number);
      if (!kind.remembered) {
        EXPECT_EQ(target, std::nullopt) << "its next visit may be past its limit";
        continue;
      }
      ASSERT_TRUE(target);
      EXPECT_EQ(target->address, "http://ends.example/");
      EXPECT_EQ(target->end, kind.end);
    }
    EXPECT_EQ(memory_->addressLookups.load(), lookups + 1);
  }
  EXPECT_EQ(store_->CacheEntries(), 3u);

  // A deletion is forgotten as a plain link's is.
  store_->Forget({"Time001"});
  EXPECT_EQ(store_->FindTargetWithoutWaiting("Time001"), std::nullopt);
  EXPECT_EQ(store_->FindTargetWithoutWaiting("Time002")->end.expires, at);
}

TEST_F(CachedLinkStoreTest, ServesRememberedCodesWhileTheStoreIsDown) {
  memory_->Add({"Abc1234", "t.cn", "http://x.com/"});
  store_->FindAddressByCode("Abc1234");
  memory_->Fail(MemoryLinkStore::Everything, "server gone");
  EXPECT_EQ(store_->FindAddressByCode("Abc1234"), "http://x.com/");
  // Everything else still reaches the store, and its failure the caller.
  EXPECT_THROW(store_->FindAddressByCode(""), StorageError);
  EXPECT_THROW(store_->FindCodeByTypeAndAddress("t.cn", "http://x.com/"), StorageError);
  EXPECT_THROW(store_->Insert({"Down001", "t.cn", "http://y.com/"}), StorageError);
  // Health is the store's own: a cache in front must not hide that it is down.
  EXPECT_THROW(store_->ProbeWrite(), StorageError);
  EXPECT_THROW(store_->CountLinks(), StorageError);
}

}  // namespace
