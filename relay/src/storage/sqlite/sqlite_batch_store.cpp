/*
 * Keeps batches in one table over a single connection, whose use mutex_ serialises. Methods that
 * change rows take mutex_ first and then the mutex that SqliteWriteLock gave for the path; reads
 * take mutex_ alone. Times are bound as text, cast to integers in the SQL and read back as whole
 * seconds.
 */
#include "storage/sqlite/sqlite_batch_store.h"

#include "storage/epoch_text.h"
#include "storage/sqlite/sqlite_write_lock.h"

namespace {

constexpr const char* InsertSql = "INSERT INTO batches(id, created, content) VALUES (?1, CAST(?2 AS INTEGER), ?3)";
// An id already there keeps its old row and raises no error, where InsertSql would fail.
constexpr const char* ImportSql =
    "INSERT INTO batches(id, created, content) VALUES (?1, CAST(?2 AS INTEGER), ?3) ON CONFLICT(id) DO NOTHING";
constexpr const char* FindSql = "SELECT created, content FROM batches WHERE id = ?1";
// The bound is strict: with ?1 at 1000, a batch of 999 goes and one of 1000 stays.
constexpr const char* DropSql = "DELETE FROM batches WHERE created < CAST(?1 AS INTEGER)";
constexpr const char* ExportSql = "SELECT id, created, content FROM batches ORDER BY created, id";

std::chrono::sys_seconds SecondsOf(sqlite3_stmt* row, int column) {
  return std::chrono::sys_seconds(std::chrono::seconds(sqlite3_column_int64(row, column)));
}

}  // namespace

struct SqliteBatchStore::Statements {
  explicit Statements(sqlite3* db) : insert(db, InsertSql), import(db, ImportSql), find(db, FindSql), drop(db, DropSql) {}

  SqliteStatement insert;
  SqliteStatement import;
  SqliteStatement find;
  SqliteStatement drop;
};

// Members are built in header order, so db_ is open before the statements are prepared, and they
// are finalized before it closes.
SqliteBatchStore::SqliteBatchStore(const std::string& path, SqliteOpening opening)
    : fileWriteLock_(SqliteWriteLock(path)), db_(path, opening), statements_(std::make_unique<Statements>(db_.handle())) {}

SqliteBatchStore::~SqliteBatchStore() = default;

void SqliteBatchStore::Insert(const StoredBatch& batch) {
  const std::lock_guard lock(mutex_);
  const std::lock_guard fileLock(*fileWriteLock_);
  const int rc = statements_->insert.Execute({batch.id, EpochText(batch.created), batch.content});
  if (rc != SQLITE_DONE) ThrowSqliteError(rc, std::string("cannot keep the batch: ") + sqlite3_errstr(rc));
}

std::optional<StoredBatch> SqliteBatchStore::Find(const std::string& id) {
  const std::lock_guard lock(mutex_);
  std::optional<StoredBatch> found;
  statements_->find.ForEachRow({id}, [&](sqlite3_stmt* row) { found = StoredBatch{id, SecondsOf(row, 0), ColumnText(row, 1)}; });
  return found;
}

std::int64_t SqliteBatchStore::DropCreatedBefore(std::chrono::sys_seconds before) {
  const std::lock_guard lock(mutex_);
  const std::lock_guard fileLock(*fileWriteLock_);
  const int rc = statements_->drop.Execute({EpochText(before)});
  if (rc != SQLITE_DONE) ThrowSqliteError(rc, std::string("cannot drop old batches: ") + sqlite3_errstr(rc));
  // Read while mutex_ is held, as another change on this connection would replace the count.
  return sqlite3_changes64(db_.handle());
}

void SqliteBatchStore::ExportAll(const std::function<void(const StoredBatch&)>& each) {
  const std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), ExportSql);
  // `each` runs with mutex_ held, so it must not call back into this store; if it throws, the
  // export ends and the transaction is rolled back.
  InTransaction(db_, "BEGIN", [&] {
    query.ForEachRow({}, [&each](sqlite3_stmt* row) { each(StoredBatch{ColumnText(row, 0), SecondsOf(row, 1), ColumnText(row, 2)}); });
  });
}

std::vector<bool> SqliteBatchStore::Import(const std::vector<StoredBatch>& batches) {
  const std::lock_guard lock(mutex_);
  const std::lock_guard fileLock(*fileWriteLock_);
  // Takes SQLite's write lock at the start; a failure on one batch undoes those before it.
  return InTransaction(db_, "BEGIN IMMEDIATE", [&] {
    std::vector<bool> stored;
    for (const StoredBatch& batch : batches) {
      const int rc = statements_->import.Execute({batch.id, EpochText(batch.created), batch.content});
      if (rc != SQLITE_DONE) ThrowSqliteError(rc, std::string("cannot import the batch: ") + sqlite3_errstr(rc));
      // Answers in input order: ids a, b, a into an empty table give true, true, false.
      stored.push_back(sqlite3_changes(db_.handle()) == 1);
    }
    return stored;
  });
}
