// What every VisitStore engine must do, run against each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "store_engines.h"

namespace {

using std::chrono::sys_days;

const sys_days Day1 = sys_days(std::chrono::year(2026) / 3 / 1);
const sys_days Day2 = Day1 + std::chrono::days(1);
const sys_days Day3 = Day1 + std::chrono::days(2);

struct SqliteEngine : SqliteStorage {
  // The engine made here is destroyed as Open returns, so the store must be able to outlive it.
  std::unique_ptr<VisitStore> Open() const { return Engine()->OpenVisits(); }
};

struct PostgresEngine : PostgresStorage {
  std::unique_ptr<VisitStore> Open() const { return Engine(2)->OpenVisits(); }
};

template <class Engine>
class VisitStoreConformance : public StoreConformance<Engine> {};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;

TYPED_TEST_SUITE(VisitStoreConformance, Engines, EngineNames);

// Counts for one code and day add up across calls: "aaa" has 2 + 3 = 5 on Day1, and 5 + 1 +
// 10000000000 in total.
TYPED_TEST(VisitStoreConformance, AddsToTheCountOfACodeAndDay) {
  VisitStore& store = *this->store_;
  store.AddVisits({{"aaa", Day1, 2}, {"aaa", Day2, 1}, {"bbb", Day1, 4}});
  // Ten thousand million does not fit in 32 bits, so both the stored count and the total need 64.
  store.AddVisits({{"aaa", Day1, 3}, {"aaa", Day3, 10000000000}});
  EXPECT_EQ(store.ReadVisits("aaa", Day1), (LinkVisits{10000000006, {{Day1, 5}, {Day2, 1}, {Day3, 10000000000}}}));
  // The total counts every day; the days start at the one asked for.
  EXPECT_EQ(store.ReadVisits("aaa", Day2), (LinkVisits{10000000006, {{Day2, 1}, {Day3, 10000000000}}}));
  // Asked from after the last visit, the days are empty but the total is still whole.
  EXPECT_EQ(store.ReadVisits("aaa", Day3 + std::chrono::days(1)), (LinkVisits{10000000006, {}}));
  EXPECT_EQ(store.ReadVisits("bbb", Day1), (LinkVisits{4, {{Day1, 4}}}));
  EXPECT_EQ(store.ReadVisits("AAA", Day1), (LinkVisits{0, {}})) << "codes are case-sensitive";
  // An empty batch is a valid call and changes nothing, as the next read shows.
  store.AddVisits({});
  EXPECT_EQ(this->engine_->Open()->ReadVisits("aaa", Day1).total, 10000000006) << "another store reads the same";
}

// One call carries 1202 entries: 400 codes on three days, and two extra.
TYPED_TEST(VisitStoreConformance, TakesManyCodesAndDaysInAnyOrderInOneCall) {
  VisitStore& store = *this->store_;
  // Its quote would end a string literal if codes were pasted into the SQL; it must be kept and
  // found as an ordinary code.
  const std::string hostile = "a'); DROP TABLE visits; --";
  std::vector<VisitCount> counts;
  for (int code = 0; code < 400; ++code) {
    for (int day = 0; day < 3; ++day) {
      // Each code has a count of its own, so a mix-up between codes shows: c399 gets 400 a day,
      // 1200 in all.
      counts.push_back({"c" + std::to_string(code), Day1 + std::chrono::days(day), code + 1});
    }
  }
  counts.push_back({hostile, Day2, 7});
  counts.push_back({"c5", Day2, 100});  // a (code, day) twice in one call
  // A fixed seed gives the same order on each run, so a failure can be repeated.
  std::shuffle(counts.begin(), counts.end(), std::mt19937(1));
  store.AddVisits(counts);

  EXPECT_EQ(store.ReadVisits("c0", Day1), (LinkVisits{3, {{Day1, 1}, {Day2, 1}, {Day3, 1}}}));
  EXPECT_EQ(store.ReadVisits("c399", Day3), (LinkVisits{1200, {{Day3, 400}}}));
  // Six a day from the loop, with the extra 100 added to Day2: 6 + 106 + 6 = 118.
  EXPECT_EQ(store.ReadVisits("c5", Day1), (LinkVisits{118, {{Day1, 6}, {Day2, 106}, {Day3, 6}}}));
  EXPECT_EQ(store.ReadVisits(hostile, Day1), (LinkVisits{7, {{Day2, 7}}}));
  // Never stored; taken as SQL, its condition would match every row.
  EXPECT_EQ(store.ReadVisits("' OR '1'='1", Day1), (LinkVisits{0, {}}));
}

// The bulk read must give, at each position, what ReadVisits gives for that code alone.
TYPED_TEST(VisitStoreConformance, ReadsManyCodesAtOnceAsEachAlone) {
  VisitStore& store = *this->store_;
  // Holds both kinds of quote, brackets and a backslash, which would break a list of codes built
  // by careless quoting.
  const std::string hostile = "a\"]'); DROP TABLE visits; --\\";
  std::vector<VisitCount> counts;
  std::vector<std::string> codes;
  for (int code = 0; code < 1000; ++code) {
    codes.push_back("m" + std::to_string(code));
    for (int day = 0; day < 3; ++day) {
      // Leaves gaps in the days. m3, for one, has 3 on Day1, nothing on Day2 and 5 on Day3, so
      // from Day2 on it shows one day and a total of 8.
      if ((code + day) % 4 != 0) counts.push_back({codes.back(), Day1 + std::chrono::days(day), code + day});
    }
  }
  counts.push_back({hostile, Day3, 5});
  // The total of m1 becomes 1 + 2 + 3 + 9 = 15.
  counts.push_back({"m1", Day1 - std::chrono::days(40), 9});  // counted in the total only
  store.AddVisits(counts);
  // Asked in any order, with codes of no visits, twice, and hostile.
  codes.push_back(hostile);
  codes.push_back("none");
  codes.push_back("m1");
  std::shuffle(codes.begin(), codes.end(), std::mt19937(2));
  const std::vector<LinkVisits> many = store.ReadVisitsOfCodes(codes, Day2);
  // Has to stop the test on a mismatch, since the loop below indexes both vectors together.
  ASSERT_EQ(many.size(), codes.size());
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(many[i], store.ReadVisits(codes[i], Day2)) << codes[i];
  EXPECT_EQ(store.ReadVisitsOfCodes({}, Day2), std::vector<LinkVisits>{});
}

TYPED_TEST(VisitStoreConformance, StoresNoneOfACallThatFailsPartway) {
  VisitStore& store = *this->store_;
  store.AddVisits({{"aaa", Day1, 1}});
  // Makes the database itself refuse the row of "boom", so the call fails with entries both before
  // and after it.
  this->engine_->RefuseInserts("visits", "NEW.code = 'boom'");
  EXPECT_THROW(store.AddVisits({{"aaa", Day1, 1}, {"bbb", Day1, 1}, {"boom", Day1, 1}, {"ccc", Day1, 1}}),
               StorageError);
  for (const char* code : {"bbb", "ccc"}) EXPECT_EQ(store.ReadVisits(code, Day1).total, 0) << code;
  // Still 1 and not 2: the addition to an existing row is undone as well as the new rows.
  EXPECT_EQ(store.ReadVisits("aaa", Day1).total, 1);

  // The same store must go on working after the failure, with nothing left over from it: 1 + 2 =
  // 3.
  store.AddVisits({{"aaa", Day1, 2}, {"bbb", Day1, 1}});
  EXPECT_EQ(store.ReadVisits("aaa", Day1).total, 3);
  EXPECT_EQ(store.ReadVisits("bbb", Day1).total, 1);
}

// Eight threads, four to a store, make 40 calls each, 320 in all. Each call adds 1 on Day1 and 2
// on Day2 to every code, so each ends with 320 + 640 = 960.
TYPED_TEST(VisitStoreConformance, TwoStoresAddingToTheSameRowsAtOnceGiveTheExactSum) {
  const std::unique_ptr<VisitStore> other = this->engine_->Open();
  const std::vector<VisitStore*> stores = {this->store_.get(), other.get()};
  constexpr int ThreadsPerStore = 4;
  constexpr int Calls = 40;
  constexpr int Codes = 50;
  std::vector<std::string> failures(stores.size() * ThreadsPerStore);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < failures.size(); ++t) {
    // `t` is copied because the loop goes on changing it; the rest is held by reference and lives
    // until the threads are joined.
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      try {
        for (int call = 0; call < Calls; ++call) {
          // Every call touches every row, in an order of its own, some
          // rows in two parts.
          std::vector<VisitCount> counts;
          for (int code = 0; code < Codes; ++code) {
            const std::string name = "c" + std::to_string(code);
            counts.push_back({name, Day1, 1});
            // Sends the 2 of Day2 as two entries of 1, so the same row comes up twice in a call
            // without changing the sum.
            if ((code + call + static_cast<int>(t)) % 3 == 0) {
              counts.push_back({name, Day2, 1});
              counts.push_back({name, Day2, 1});
            } else {
              counts.push_back({name, Day2, 2});
            }
          }
          // Different row orders in concurrent calls are what would make row locks deadlock if the
          // store took them as they come.
          std::shuffle(counts.begin(), counts.end(), random);
          stores[t % stores.size()]->AddVisits(counts);
        }
      } catch (const StorageError& error) {
        // An exception leaving a thread would end the whole process, so it is kept as text. Each
        // thread writes only its own slot, which needs no lock.
        failures[t] = error.what();  // a deadlock or a busy file, say
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) ASSERT_EQ(failure, "");

  const std::int64_t calls = static_cast<std::int64_t>(failures.size()) * Calls;
  for (int code = 0; code < Codes; ++code) {
    EXPECT_EQ(this->store_->ReadVisits("c" + std::to_string(code), Day1),
              (LinkVisits{3 * calls, {{Day1, calls}, {Day2, 2 * calls}}}));
  }
}

}  // namespace
