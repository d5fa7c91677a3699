// What every BatchStore engine must do, run against each of them: batches
// kept whole and found by their id from any store of the database, old
// ones dropped by the sweep, and exported and imported as they are.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "batches/batch_sweep.h"
#include "store_engines.h"

namespace {

using std::chrono::sys_seconds;

const sys_seconds Start{std::chrono::seconds(1798000000)};

struct SqliteEngine : SqliteStorage {
  std::unique_ptr<BatchStore> Open() const { return Engine()->OpenBatches(); }
};

struct PostgresEngine : PostgresStorage {
  std::unique_ptr<BatchStore> Open() const { return Engine(2)->OpenBatches(); }
};

template <class Engine>
class BatchStoreConformance : public StoreConformance<Engine> {};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(BatchStoreConformance, Engines, EngineNames);

StoredBatch BatchOf(int n, sys_seconds created) {
  // The store keeps any text whole: quotes, markup, a megabyte.
  return {"Batch" + std::to_string(n) + std::string(22 - 5 - std::to_string(n).size(), 'x'), created,
          n == 2 ? std::string(1 << 20, 'z') : "{\"lines\":[\"'); DROP TABLE batches; --\",\"<b>中文</b>\"]}"};
}

TYPED_TEST(BatchStoreConformance, KeepsEachBatchWholeForEveryStoreOfTheDatabase) {
  BatchStore& store = *this->store_;
  for (int n = 1; n <= 3; ++n) store.Insert(BatchOf(n, Start + std::chrono::seconds(n)));
  const std::unique_ptr<BatchStore> other = this->engine_->Open();
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(other->Find(BatchOf(n, {}).id), BatchOf(n, Start + std::chrono::seconds(n)));
  EXPECT_EQ(other->Find("NoSuchBatchxxxxxxxxxxx"), std::nullopt);
  EXPECT_EQ(other->Find(BatchOf(1, {}).id.substr(0, 21)), std::nullopt);
}

// What the sweep's clock says: set by each test.
sys_seconds sweepNow;
std::chrono::system_clock::time_point SweepNow() { return sweepNow; }

TYPED_TEST(BatchStoreConformance, TheSweepDropsBatchesOlderThanItsDaysAndNoOthers) {
  BatchStore& store = *this->store_;
  const auto day = std::chrono::days(1);
  store.Insert(BatchOf(1, Start));
  store.Insert(BatchOf(2, Start + 10 * day));
  store.Insert(BatchOf(3, Start + 20 * day));
  sweepNow = Start + 100 * day;  // 90 days after the second batch was made
  BatchSweep sweep(store, std::chrono::days(90), SweepNow);
  EXPECT_EQ(sweep.SweepOnce(), 1);
  EXPECT_EQ(store.Find(BatchOf(1, {}).id), std::nullopt);
  EXPECT_TRUE(store.Find(BatchOf(2, {}).id)) << "made exactly 90 days ago: kept";
  EXPECT_TRUE(store.Find(BatchOf(3, {}).id));
  EXPECT_EQ(sweep.SweepOnce(), 0);
  sweepNow += 5 * day;
  EXPECT_EQ(sweep.SweepOnce(), 1);
  EXPECT_EQ(store.Find(BatchOf(2, {}).id), std::nullopt);
  EXPECT_TRUE(store.Find(BatchOf(3, {}).id));
}

TYPED_TEST(BatchStoreConformance, ExportsOldestFirstAndImportsEachIdOnce) {
  BatchStore& store = *this->store_;
  store.Insert(BatchOf(3, Start + std::chrono::seconds(5)));
  store.Insert(BatchOf(1, Start));
  std::vector<StoredBatch> exported;
  store.ExportAll([&exported](const StoredBatch& batch) { exported.push_back(batch); });
  EXPECT_EQ(exported, (std::vector<StoredBatch>{BatchOf(1, Start), BatchOf(3, Start + std::chrono::seconds(5))}));

  // Into another database: all new; again, and with one changed, none.
  TypeParam elsewhere;
  const std::unique_ptr<BatchStore> copy = elsewhere.Open();
  EXPECT_EQ(copy->Import(exported), (std::vector<bool>{true, true}));
  StoredBatch changed = exported[0];
  changed.content = "{}";
  EXPECT_EQ(copy->Import({exported[1], changed, BatchOf(2, Start)}), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(copy->Find(exported[0].id), exported[0]) << "an id there already is left as it was";
  EXPECT_EQ(copy->Import({}), std::vector<bool>{});
}

}  // namespace
