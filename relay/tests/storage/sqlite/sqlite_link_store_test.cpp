#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/sqlite/sqlite_engine.h"
#include "storage/sqlite/sqlite_write_lock.h"
#include "temp_directory.h"

namespace {

// The first column of the first row of `sql`, read on a connection of its
// own, as another process would see the file.
std::string QueryFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string result;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

// The link store of the file at `path`, as a relay opens it.
std::unique_ptr<LinkStore> OpenLinks(const std::string& path) {
  return OpenSqliteEngine(path, SyncMode::Full, EngineAccess::Create)->OpenLinks();
}

class SqliteLinkStoreTest : public testing::Test {
 protected:
  TempDirectory directory_;
  std::string path_ = directory_.File("links.db");
};

TEST_F(SqliteLinkStoreTest, UsesWalAndUniqueIndexes) {
  const auto store = OpenLinks(path_);
  EXPECT_EQ(QueryFile(path_, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(QueryFile(path_, "SELECT group_concat(name) FROM pragma_index_info('links_by_code')"), "code");
  EXPECT_EQ(QueryFile(path_, "SELECT group_concat(name) FROM pragma_index_info('links_by_shared_pair')"),
            "type,address");
  // The pair is unique among shared links, a name among names by its folded form.
  EXPECT_EQ(QueryFile(path_, "SELECT group_concat(name || ':' || \"unique\" || partial, ',') FROM "
                             "(SELECT * FROM pragma_index_list('links') WHERE origin = 'c' AND name LIKE '%code%' "
                             "OR name LIKE '%pair%' ORDER BY name)"),
            "links_by_code:10,links_by_folded_code:00,links_by_shared_pair:11,names_by_folded_code:11");
}

TEST_F(SqliteLinkStoreTest, ReportsAnUnusableFile) {
  EXPECT_THROW(OpenLinks(directory_.File("missing/dir/links.db")), StorageError);
}

TEST_F(SqliteLinkStoreTest, WritersOfOneFileShareOneLockWhateverPathNamesIt) {
  const auto store = OpenLinks(path_);
  const auto other = OpenLinks(directory_.File("other.db"));
  const auto lock = SqliteWriteLock(path_);
  EXPECT_EQ(SqliteWriteLock(directory_.path() + "/./links.db"), lock);
  EXPECT_NE(SqliteWriteLock(directory_.File("other.db")), lock);
  EXPECT_THROW(SqliteWriteLock(directory_.File("missing.db")), StorageError);
}

}  // namespace
