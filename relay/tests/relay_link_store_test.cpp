// What every LinkStore engine must do, run against each of them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "postgres_environment.h"
#include "postgres_link_store.h"
#include "sqlite_link_store.h"
#include "temp_directory.h"

namespace {

using Outcome = InsertResult::Outcome;

// Each engine opens any number of stores over one storage, as several
// relay processes would.
struct SqliteEngine {
  std::unique_ptr<LinkStore> Open() const { return std::make_unique<SqliteLinkStore>(path, SyncMode::Full); }

  TempDirectory directory;
  std::string path = directory.File("links.db");
};

struct PostgresEngine {
  std::unique_ptr<LinkStore> Open() const { return std::make_unique<PostgresLinkStore>(uri, 4); }

  std::string uri = SharedPostgres()->CreateDatabase();
};

template <class Engine>
class LinkStoreConformance : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (std::is_same_v<Engine, PostgresEngine>) REQUIRE_POSTGRES();
    engine_.emplace();
    store_ = engine_->Open();
  }

  std::optional<Engine> engine_;
  std::unique_ptr<LinkStore> store_;
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;

class EngineNames {
 public:
  template <class Engine>
  static std::string GetName(int) {
    return std::is_same_v<Engine, SqliteEngine> ? "Sqlite" : "Postgres";
  }
};

TYPED_TEST_SUITE(LinkStoreConformance, Engines, EngineNames);

// Many threads on each of `stores` insert links drawn from a small set of
// codes and addresses, so that codes and pairs collide across threads and
// stores; every answer must then agree with what the storage holds.
void RaceAndCheck(const std::vector<LinkStore*>& stores, int threadsPerStore, int perThread) {
  struct Attempt {
    StoredLink link;
    InsertResult result{Outcome::Inserted, ""};
  };
  const int threadCount = threadsPerStore * static_cast<int>(stores.size());
  std::vector<std::vector<Attempt>> attempts(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      LinkStore& store = *stores[t % stores.size()];
      for (int i = 0; i < perThread; ++i) {
        const int n = t * perThread + i;
        // Every third code and every fifth address is shared with others.
        const std::string code = n % 3 == 0 ? "Shared" + std::to_string(n % 7) : "Own" + std::to_string(n);
        const std::string address = "http://x.com/" + std::to_string(n % 5 == 0 ? n % 11 : 100 + n);
        Attempt attempt{{code, "t.cn", address}};
        attempt.result = store.Insert(attempt.link);
        attempts[t].push_back(attempt);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  LinkStore& judge = *stores.front();
  for (const auto& perThreadAttempts : attempts) {
    for (const Attempt& attempt : perThreadAttempts) {
      const auto stored = judge.FindCodeByTypeAndAddress("t.cn", attempt.link.address);
      switch (attempt.result.outcome) {
        case Outcome::Inserted:
          EXPECT_EQ(stored, attempt.link.code);
          break;
        case Outcome::AddressTaken:
          EXPECT_EQ(stored, attempt.result.existingCode);
          break;
        case Outcome::CodeTaken: {
          const auto holder = judge.FindAddressByCode(attempt.link.code);
          ASSERT_TRUE(holder) << attempt.link.code << " was called taken but is free";
          EXPECT_NE(*holder, attempt.link.address);
          break;
        }
      }
    }
  }
}

// Threads on each of `stores` insert the same pair under codes of their
// own: exactly one wins, and every thread is told the winner's code.
void RaceForOnePair(const std::vector<LinkStore*>& stores, int threadsPerStore) {
  const int threadCount = threadsPerStore * static_cast<int>(stores.size());
  std::atomic<int> inserted{0};
  std::vector<std::string> codesSeen(threadCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) {
    threads.emplace_back([&, i] {
      const std::string code = "Racer" + std::to_string(10 + i);
      const InsertResult result = stores[i % stores.size()]->Insert({code, "t.cn", "http://race.example/"});
      if (result.outcome == Outcome::Inserted) {
        ++inserted;
        codesSeen[i] = code;
      } else {
        codesSeen[i] = result.existingCode;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(inserted.load(), 1);
  for (const auto& code : codesSeen) EXPECT_EQ(code, codesSeen.front());
  for (LinkStore* store : stores) EXPECT_EQ(store->FindCodeByTypeAndAddress("t.cn", "http://race.example/"), codesSeen.front());
}

TYPED_TEST(LinkStoreConformance, FindsWhatWasInsertedBothWays) {
  LinkStore& store = *this->store_;
  EXPECT_EQ(store.Insert({"Abc1234", "t.cn", "http://x.com/"}).outcome, Outcome::Inserted);
  EXPECT_EQ(store.FindAddressByCode("Abc1234"), "http://x.com/");
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://x.com/"), "Abc1234");
  EXPECT_EQ(store.FindAddressByCode("abc1234"), std::nullopt);  // codes are case-sensitive
  EXPECT_EQ(store.FindAddressByCode(""), std::nullopt);
  EXPECT_EQ(store.FindCodeByTypeAndAddress("is.gd", "http://x.com/"), std::nullopt);
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://x.com"), std::nullopt);
}

TYPED_TEST(LinkStoreConformance, TellsATakenCodeFromATakenAddress) {
  LinkStore& store = *this->store_;
  ASSERT_EQ(store.Insert({"Code001", "t.cn", "http://x.com/"}).outcome, Outcome::Inserted);

  const InsertResult sameAddress = store.Insert({"Code002", "t.cn", "http://x.com/"});
  EXPECT_EQ(sameAddress.outcome, Outcome::AddressTaken);
  EXPECT_EQ(sameAddress.existingCode, "Code001");

  EXPECT_EQ(store.Insert({"Code001", "t.cn", "http://y.com/"}).outcome, Outcome::CodeTaken);
  // Both taken at once: the pair's link is the answer that matters.
  const InsertResult both = store.Insert({"Code001", "t.cn", "http://x.com/"});
  EXPECT_EQ(both.outcome, Outcome::AddressTaken);
  EXPECT_EQ(both.existingCode, "Code001");
  // The same address under another type is another link.
  EXPECT_EQ(store.Insert({"Code003", "is.gd", "http://x.com/"}).outcome, Outcome::Inserted);
  EXPECT_EQ(store.FindAddressByCode("Code002"), std::nullopt);
  EXPECT_EQ(store.FindAddressByCode("Code001"), "http://x.com/");
}

TYPED_TEST(LinkStoreConformance, StoresHostileAndLongTextAsData) {
  LinkStore& store = *this->store_;
  const std::string hostile = "http://x.com/?q=');DROP TABLE links;--\\'\"$1";
  const std::string longest = "http://x.com/" + std::string(2035, 'a');
  ASSERT_EQ(store.Insert({"Code001", "t.cn'--", hostile}).outcome, Outcome::Inserted);
  ASSERT_EQ(store.Insert({"Code002", "t.cn", longest}).outcome, Outcome::Inserted);
  EXPECT_EQ(store.FindAddressByCode("Code001"), hostile);
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn'--", hostile), "Code001");
  EXPECT_EQ(store.FindAddressByCode("Code002"), longest);
  EXPECT_EQ(store.FindAddressByCode("' OR '1'='1"), std::nullopt);
}

TYPED_TEST(LinkStoreConformance, KeepsLinksAcrossReopening) {
  this->store_->Insert({"Code001", "t.cn", "http://x.com/"});
  this->store_.reset();
  const std::unique_ptr<LinkStore> reopened = this->engine_->Open();
  EXPECT_EQ(reopened->FindAddressByCode("Code001"), "http://x.com/");
  EXPECT_EQ(reopened->Insert({"Code002", "t.cn", "http://x.com/"}).outcome, Outcome::AddressTaken);
}

TYPED_TEST(LinkStoreConformance, OneWinnerWhenManyThreadsInsertTheSameAddress) {
  RaceForOnePair({this->store_.get()}, 16);
}

TYPED_TEST(LinkStoreConformance, OneWinnerWhenTwoStoresRaceForTheSameAddress) {
  const std::unique_ptr<LinkStore> other = this->engine_->Open();
  RaceForOnePair({this->store_.get(), other.get()}, 8);
}

TYPED_TEST(LinkStoreConformance, EveryOutcomeOfConcurrentInsertsMatchesTheStorage) {
  RaceAndCheck({this->store_.get()}, 32, 40);
}

TYPED_TEST(LinkStoreConformance, EveryOutcomeOfTwoRacingStoresMatchesTheStorage) {
  const std::unique_ptr<LinkStore> other = this->engine_->Open();
  RaceAndCheck({this->store_.get(), other.get()}, 12, 40);
}

}  // namespace
