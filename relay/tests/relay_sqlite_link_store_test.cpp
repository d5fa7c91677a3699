/*
 * Checks a link store kept in an SQLite file: what Insert answers, what the two lookups find
 * afterwards, and what the file itself holds. Each test opens its own store on a path in a
 * temporary directory, and some look again through a second store or a read-only connection. The
 * later tests insert from several threads at once, join them, and only then compare the outcomes
 * with what is stored.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sqlite_link_store.h"
#include "temp_directory.h"

namespace {

using Outcome = InsertResult::Outcome;

// The first column of the first row of `sql`, read on a connection of its
// own, as another process would see the file.
std::string QueryFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string result;
  // A query that cannot be prepared or has no row leaves the result empty, so it shows up as a
  // mismatch in the caller's expectation.
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is still open. The
  // text was copied into the result above, since it lives no longer than the statement.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

class SqliteLinkStoreTest : public testing::Test {
 protected:
  // Must stay declared before path_, whose initializer calls it: members are initialized in order
  // of declaration.
  TempDirectory directory_;
  std::string path_ = directory_.File("links.db");
};

TEST_F(SqliteLinkStoreTest, FindsWhatWasInsertedBothWays) {
  SqliteLinkStore store(path_, SyncMode::Full);
  EXPECT_EQ(store.Insert({"Abc1234", "t.cn", "http://x.com/"}).outcome, Outcome::Inserted);
  EXPECT_EQ(store.FindAddressByCode("Abc1234"), "http://x.com/");
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://x.com/"), "Abc1234");
  EXPECT_EQ(store.FindAddressByCode("abc1234"), std::nullopt);  // codes are case-sensitive
  EXPECT_EQ(store.FindCodeByTypeAndAddress("is.gd", "http://x.com/"), std::nullopt);
}

TEST_F(SqliteLinkStoreTest, TellsATakenCodeFromATakenAddress) {
  SqliteLinkStore store(path_, SyncMode::Full);
  ASSERT_EQ(store.Insert({"Code001", "t.cn", "http://x.com/"}).outcome, Outcome::Inserted);

  const InsertResult sameAddress = store.Insert({"Code002", "t.cn", "http://x.com/"});
  // When the pair of type and address exists, the answer carries the code it already has, so a
  // caller can use that one instead.
  EXPECT_EQ(sameAddress.outcome, Outcome::AddressTaken);
  EXPECT_EQ(sameAddress.existingCode, "Code001");

  EXPECT_EQ(store.Insert({"Code001", "t.cn", "http://y.com/"}).outcome, Outcome::CodeTaken);
  // The same address under another type is another link.
  EXPECT_EQ(store.Insert({"Code003", "is.gd", "http://x.com/"}).outcome, Outcome::Inserted);
  // The refused insert must leave nothing behind, so its code still leads nowhere.
  EXPECT_EQ(store.FindAddressByCode("Code002"), std::nullopt);
}

TEST_F(SqliteLinkStoreTest, StoresHostileTextAsData) {
  SqliteLinkStore store(path_, SyncMode::Full);
  // Pasted into a statement, the quote and parenthesis would end the value and start a second
  // command. Reading the text back unchanged shows that it was kept as plain data.
  const std::string hostile = "http://x.com/?q=');DROP TABLE links;--";
  ASSERT_EQ(store.Insert({"Code001", "t.cn'--", hostile}).outcome, Outcome::Inserted);
  EXPECT_EQ(store.FindAddressByCode("Code001"), hostile);
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn'--", hostile), "Code001");
  EXPECT_EQ(store.FindAddressByCode("' OR '1'='1"), std::nullopt);
}

TEST_F(SqliteLinkStoreTest, KeepsLinksAcrossReopening) {
  {
    // The inner scope destroys this store before the next one opens the file, so the link found
    // below can only come from disk.
    SqliteLinkStore store(path_, SyncMode::Full);
    store.Insert({"Code001", "t.cn", "http://x.com/"});
  }
  SqliteLinkStore reopened(path_, SyncMode::Full);
  EXPECT_EQ(reopened.FindAddressByCode("Code001"), "http://x.com/");
  EXPECT_EQ(reopened.Insert({"Code002", "t.cn", "http://x.com/"}).outcome, Outcome::AddressTaken);
}

TEST_F(SqliteLinkStoreTest, UsesWalAndUniqueIndexes) {
  SqliteLinkStore store(path_, SyncMode::Full);
  // WAL mode is recorded in the database file, which is why a separate connection sees it too.
  EXPECT_EQ(QueryFile(path_, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(QueryFile(path_, "SELECT group_concat(name) FROM pragma_index_info('links_by_code')"), "code");
  EXPECT_EQ(QueryFile(path_, "SELECT group_concat(name) FROM pragma_index_info('links_by_type_address')"),
            "type,address");
  // Origin 'c' selects indexes made by CREATE INDEX and leaves out those SQLite makes for UNIQUE
  // or PRIMARY KEY constraints. The column name is quoted because UNIQUE is an SQL keyword.
  EXPECT_EQ(QueryFile(path_, "SELECT count(*) FROM pragma_index_list('links') WHERE \"unique\" = 1 AND origin = 'c'"),
            "2");
}

TEST_F(SqliteLinkStoreTest, OneWinnerWhenManyThreadsInsertTheSameAddress) {
  SqliteLinkStore store(path_, SyncMode::Normal);
  std::atomic<int> inserted{0};
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<std::string> codesSeen(16);
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      // The codes run from Racer10 to Racer25, all different, so the inserts can collide on the
      // address only.
      const std::string code = "Racer" + std::to_string(10 + i);
      const InsertResult result = store.Insert({code, "t.cn", "http://race.example/"});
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
  // The winner noted its own code and the losers the one they were told, so all sixteen must be
  // equal.
  for (const auto& code : codesSeen) EXPECT_EQ(code, codesSeen.front());
}

TEST_F(SqliteLinkStoreTest, EveryOutcomeOfConcurrentBatchesMatchesTheFile) {
  // Inserts written together in one transaction: codes and pairs collide
  // with inserts of the same batch as well as with earlier ones.
  SqliteLinkStore store(path_, SyncMode::Full);
  struct Attempt {
    StoredLink link;
    InsertResult result{InsertResult::Outcome::Inserted, ""};
  };
  constexpr int Threads = 32;
  constexpr int PerThread = 40;
  std::vector<std::vector<Attempt>> attempts(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < PerThread; ++i) {
        // n is unique across threads, from 0 to 1279. For n = 15 the code is Shared1 and the
        // address ends in /4; for n = 7 they are Own7 and /107. Shared addresses end in 0 to 10
        // and the others in 101 or more, so the two kinds never meet.
        const int n = t * PerThread + i;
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

  for (const auto& perThread : attempts) {
    for (const Attempt& attempt : perThread) {
      const auto stored = store.FindCodeByTypeAndAddress("t.cn", attempt.link.address);
      switch (attempt.result.outcome) {
        case Outcome::Inserted:
          EXPECT_EQ(stored, attempt.link.code);
          break;
        case Outcome::AddressTaken:
          EXPECT_EQ(stored, attempt.result.existingCode);
          break;
        // The lookup by address proves nothing here, so the code's holder is checked. It must lead
        // elsewhere: n = 0 and n = 1155 both make Shared0 with /0, and once one is stored the
        // other has to hear AddressTaken.
        case Outcome::CodeTaken: {
          const auto holder = store.FindAddressByCode(attempt.link.code);
          // ASSERT leaves the test on failure, which keeps the next line from dereferencing an
          // empty optional.
          ASSERT_TRUE(holder) << attempt.link.code << " was called taken but is free";
          EXPECT_NE(*holder, attempt.link.address);
          break;
        }
      }
    }
  }
}

TEST_F(SqliteLinkStoreTest, ReportsAnUnusableFile) {
  // SQLite creates a missing file but not missing directories, so the open fails and the
  // constructor has to throw.
  EXPECT_THROW(SqliteLinkStore(directory_.File("missing/dir/links.db"), SyncMode::Full), StorageError);
}

}  // namespace
