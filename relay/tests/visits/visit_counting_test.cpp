#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "core/utc_time.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_engine.h"
#include "temp_directory.h"
#include "visits/visit_counter.h"
#include "visits/visit_flusher.h"
#include "wait_until.h"

namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

const sys_days Day1 = sys_days(std::chrono::year(2026) / 3 / 1);
const sys_days Day2 = Day1 + std::chrono::days(1);
const sys_days Day3 = Day1 + std::chrono::days(2);

// Keeps counts in memory; fails the number of writes it is told to first.
class MemoryVisitStore : public VisitStore {
 public:
  void AddVisits(const std::vector<VisitCount>& counts) override {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (failuresLeft_ > 0) {
      --failuresLeft_;
      throw StorageError("disk I/O error");
    }
    for (const VisitCount& count : counts) visits_[{count.code, count.day}] += count.visits;
  }

  LinkVisits ReadVisits(const std::string& code, sys_days from) override {
    std::lock_guard lock(mutex_);
    LinkVisits visits;
    for (const auto& [key, count] : visits_) {
      if (key.first != code) continue;
      visits.total += count;
      if (key.second >= from) visits.daily.push_back({key.second, count});
    }
    return visits;
  }

  void FailNext(int writes) {
    std::lock_guard lock(mutex_);
    failuresLeft_ = writes;
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, sys_days>, std::int64_t> visits_;
  int failuresLeft_ = 0;
  int calls_ = 0;
};

TEST(VisitCounterTest, TakesEachCodeAndDayOnceInOrderAndStartsAgain) {
  VisitCounter counter;
  // Counted from several threads, so the counts sit in several shards.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter] {
      counter.Count("bbb", Day2);
      counter.Count("aaa", Day2);
      counter.Count("aaa", Day1);
    });
  }
  for (auto& thread : threads) thread.join();

  const std::vector<VisitCount> expected = {{"aaa", Day1, 4}, {"aaa", Day2, 4}, {"bbb", Day2, 4}};
  EXPECT_EQ(counter.Take(), expected);
  EXPECT_TRUE(counter.Take().empty());
}

TEST(VisitCounterTest, PendingSumsOneCodeOverShardsAndRestoredCounts) {
  VisitCounter counter;
  counter.Count("aaa", Day2);
  std::thread([&counter] { counter.Count("aaa", Day2); }).join();
  counter.Restore({{"aaa", Day1, 5}, {"bbb", Day1, 7}});
  const std::vector<DailyVisits> expected = {{Day1, 5}, {Day2, 2}};
  EXPECT_EQ(counter.Pending("aaa"), expected);
  EXPECT_TRUE(counter.Pending("aa").empty());
}

class VisitFlusherTest : public testing::Test {
 protected:
  // The visit store of the test's file, as a relay opens it.
  std::unique_ptr<VisitStore> OpenVisits(SyncMode syncMode) const {
    return OpenSqliteEngine(path_, syncMode, EngineAccess::Create)->OpenVisits();
  }

  TempDirectory directory_;
  std::string path_ = directory_.File("links.db");
};

TEST_F(VisitFlusherTest, ManyThreadsCountingWhileFlushingAddUpExactly) {
  const auto store = OpenVisits(SyncMode::Normal);
  VisitCounter counter;
  constexpr int Threads = 32;
  constexpr int PerThread = 5000;
  {
    // Flushing every few milliseconds makes counts race with their taking.
    VisitFlusher flusher(counter, *store, 5ms);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
      threads.emplace_back([&counter, t] {
        for (int i = 0; i < PerThread; ++i) {
          counter.Count(i % 2 == 0 ? "even" : "odd", i % 3 == 0 ? Day1 : Day2);
          if (t == 0 && i % 1000 == 0) std::this_thread::sleep_for(1ms);
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }  // a clean stop writes the rest

  // Even i on Day1 are those with i % 6 == 0.
  const std::int64_t evenDay1 = static_cast<std::int64_t>(Threads) * ((PerThread + 5) / 6);
  const std::int64_t evenTotal = static_cast<std::int64_t>(Threads) * (PerThread / 2);
  const LinkVisits even = store->ReadVisits("even", Day1);
  EXPECT_EQ(even.total, evenTotal);
  ASSERT_EQ(even.daily.size(), 2u);
  EXPECT_EQ(even.daily[0], (DailyVisits{Day1, evenDay1}));
  EXPECT_EQ(even.daily[1], (DailyVisits{Day2, evenTotal - evenDay1}));
  EXPECT_EQ(store->ReadVisits("odd", Day1).total, static_cast<std::int64_t>(Threads) * PerThread - evenTotal);
}

// A flusher over a store in memory that writes only when told to.
class ToldFlusherTest : public testing::Test {
 protected:
  MemoryVisitStore store;
  VisitCounter counter;
  VisitFlusher flusher{counter, store, std::chrono::hours(24)};
};

TEST_F(ToldFlusherTest, KeepsCountsWhoseWriteFailedForTheNextFlush) {
  counter.Count("aaa", Day1);
  counter.Count("aaa", Day1);

  store.FailNext(2);
  EXPECT_FALSE(flusher.Flush());
  counter.Count("aaa", Day1);  // counted while the store was down
  counter.Count("bbb", Day2);
  EXPECT_FALSE(flusher.Flush());
  // Nothing written, nothing lost: reads still see every visit.
  EXPECT_EQ(store.ReadVisits("aaa", Day1).total, 0);
  EXPECT_EQ(flusher.ReadVisits("aaa", Day1).total, 3);

  EXPECT_TRUE(flusher.Flush());
  EXPECT_EQ(store.ReadVisits("aaa", Day1), (LinkVisits{3, {{Day1, 3}}}));
  EXPECT_EQ(store.ReadVisits("bbb", Day1), (LinkVisits{1, {{Day2, 1}}}));
  EXPECT_EQ(flusher.ReadVisits("aaa", Day1).total, 3);  // not counted twice
  EXPECT_EQ(store.calls(), 3);
  EXPECT_TRUE(flusher.Flush());
  EXPECT_EQ(store.calls(), 3) << "nothing gathered, nothing to write";
}

TEST_F(ToldFlusherTest, ReadsAddUnwrittenCountsToStoredOnes) {
  counter.Count("aaa", Day1);
  counter.Count("aaa", Day3);
  ASSERT_TRUE(flusher.Flush());
  counter.Count("aaa", Day1);  // an old day, as after a failed write
  counter.Count("aaa", Day2);
  counter.Count("aaa", Day3);
  // The total holds every day; the days only those from the one asked for.
  EXPECT_EQ(flusher.ReadVisits("aaa", Day2), (LinkVisits{5, {{Day2, 1}, {Day3, 2}}}));
  EXPECT_EQ(flusher.ReadVisits("aaa", Day1), (LinkVisits{5, {{Day1, 2}, {Day2, 1}, {Day3, 2}}}));
}

TEST(TimedFlusherTest, WritesOnItsOwnOncePerInterval) {
  MemoryVisitStore store;
  VisitCounter counter;
  VisitFlusher flusher(counter, store, 50ms);
  counter.Count("aaa", Day1);
  // Generous for a slow machine: the write is due after 50 ms.
  WaitUntil([&] { return store.ReadVisits("aaa", Day1).total != 0; }, 20s, 10ms);
  EXPECT_EQ(store.ReadVisits("aaa", Day1).total, 1);
  EXPECT_EQ(store.calls(), 1) << "an empty counter is not written";
}

TEST_F(VisitFlusherTest, CountsSurviveACleanRestartExactly) {
  {
    const auto store = OpenVisits(SyncMode::Full);
    VisitCounter counter;
    VisitFlusher flusher(counter, *store, std::chrono::hours(24));  // writes when told
    for (int i = 0; i < 7; ++i) counter.Count("aaa", Day1);
    ASSERT_TRUE(flusher.Flush());
    for (int i = 0; i < 3; ++i) counter.Count("aaa", Day2);
    counter.Count("bbb", Day2);
  }  // stops without a timed flush having run: the stop writes Day2
  const auto reopened = OpenVisits(SyncMode::Full);
  EXPECT_EQ(reopened->ReadVisits("aaa", Day1), (LinkVisits{10, {{Day1, 7}, {Day2, 3}}}));
  EXPECT_EQ(reopened->ReadVisits("bbb", Day1), (LinkVisits{1, {{Day2, 1}}}));
  EXPECT_EQ(reopened->ReadVisits("ccc", Day1), (LinkVisits{0, {}}));
}

class SqliteVisitStoreTest : public VisitFlusherTest {
 protected:
  // Fixed SQL on a connection of the test's own, as another process.
  void Execute(const char* sql) { SqliteConnection(path_).ExecuteScript(sql); }
  std::string QueryText(const char* sql) { return SqliteConnection(path_).QueryPragma(sql); }
};

TEST_F(SqliteVisitStoreTest, AddsToTheRowOfACodeAndDay) {
  const auto store = OpenVisits(SyncMode::Full);
  store->AddVisits({{"aaa", Day1, 2}, {"aaa", Day2, 1}, {"bbb", Day1, 4}});
  store->AddVisits({{"aaa", Day1, 3}, {"aaa", Day3, 10000000000}});
  EXPECT_EQ(store->ReadVisits("aaa", Day1), (LinkVisits{10000000006, {{Day1, 5}, {Day2, 1}, {Day3, 10000000000}}}));
  EXPECT_EQ(store->ReadVisits("aaa", Day2), (LinkVisits{10000000006, {{Day2, 1}, {Day3, 10000000000}}}));
  EXPECT_EQ(store->ReadVisits("AAA", Day1), (LinkVisits{0, {}})) << "codes are case-sensitive";
  // The table as the PostgreSQL engine will also have it.
  EXPECT_EQ(QueryText("SELECT group_concat(name || ':' || pk) FROM pragma_table_info('visits')"),
            "code:1,day:2,count:0");
  EXPECT_EQ(QueryText("SELECT day FROM visits WHERE code = 'bbb'"), "2026-03-01");
}

TEST_F(SqliteVisitStoreTest, StoresHostileCodesAsData) {
  const auto store = OpenVisits(SyncMode::Full);
  const std::string hostile = "a'); DROP TABLE visits; --";
  store->AddVisits({{hostile, Day1, 1}});
  EXPECT_EQ(store->ReadVisits(hostile, Day1).total, 1);
  EXPECT_EQ(store->ReadVisits("' OR '1'='1", Day1).total, 0);
}

TEST_F(SqliteVisitStoreTest, AFailedBatchStoresNothingAndTheNextOneWorks) {
  const auto store = OpenVisits(SyncMode::Full);
  // A row that the file refuses halfway through the batch.
  Execute(R"sql(
    CREATE TRIGGER refuse_boom BEFORE INSERT ON visits WHEN NEW.code = 'boom'
    BEGIN SELECT RAISE(ABORT, 'refused'); END;
  )sql");
  EXPECT_THROW(store->AddVisits({{"aaa", Day1, 1}, {"boom", Day1, 1}, {"ccc", Day1, 1}}), StorageError);
  EXPECT_EQ(store->ReadVisits("aaa", Day1).total, 0);

  store->AddVisits({{"aaa", Day1, 2}});
  EXPECT_EQ(store->ReadVisits("aaa", Day1).total, 2);
}

}  // namespace
