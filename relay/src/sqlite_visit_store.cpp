#include "sqlite_visit_store.h"

#include "sqlite_connection.h"
#include "utc_time.h"

namespace {

constexpr const char* Schema = R"sql(
  CREATE TABLE IF NOT EXISTS visits (
    code TEXT NOT NULL,
    day TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (code, day)
  ) WITHOUT ROWID;
)sql";

constexpr const char* AddSql =
    "INSERT INTO visits(code, day, count) VALUES (?1, ?2, CAST(?3 AS INTEGER)) "
    "ON CONFLICT(code, day) DO UPDATE SET count = count + excluded.count";
constexpr const char* TotalSql = "SELECT coalesce(sum(count), 0) FROM visits WHERE code = ?1";
constexpr const char* DailySql = "SELECT day, count FROM visits WHERE code = ?1 AND day >= ?2 ORDER BY day";

void SetSyncMode(SqliteConnection& db, SyncMode syncMode) {
  db.ExecuteScript(syncMode == SyncMode::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

// A prepared statement whose rows are all read: SqliteStatement answers
// one value, the days of a link are many.
class RowQuery {
 public:
  RowQuery(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
      throw StorageError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
    }
  }
  ~RowQuery() { sqlite3_finalize(statement_); }
  RowQuery(const RowQuery&) = delete;
  RowQuery& operator=(const RowQuery&) = delete;

  // Calls `row(statement)` for every row of the query with `first` and
  // `second` bound, leaving the statement reset whatever happens.
  template <class RowHandler>
  void ForEachRow(const std::string& first, const std::string& second, RowHandler row) {
    struct ResetOnExit {
      sqlite3_stmt* statement;
      ~ResetOnExit() { sqlite3_reset(statement); }
    } resetOnExit{statement_};
    if (sqlite3_bind_text(statement_, 1, first.data(), static_cast<int>(first.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_text(statement_, 2, second.data(), static_cast<int>(second.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
      throw StorageError(std::string("cannot bind parameter: ") + sqlite3_errmsg(db_));
    }
    int rc;
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) row(statement_);
    if (rc != SQLITE_DONE) throw StorageError(std::string("query failed: ") + sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : "";
}

}  // namespace

struct SqliteVisitStore::Writer {
  explicit Writer(const std::string& path) : db(path), add(db.handle(), AddSql) {}

  SqliteConnection db;
  SqliteStatement add;
};

struct SqliteVisitStore::Reader {
  explicit Reader(const std::string& path) : db(path), total(db.handle(), TotalSql), daily(db.handle(), DailySql) {}

  SqliteConnection db;
  SqliteStatement total;
  RowQuery daily;
};

SqliteVisitStore::SqliteVisitStore(const std::string& path, SyncMode syncMode) {
  {
    SqliteConnection setup(path);
    if (setup.QueryPragma("PRAGMA journal_mode=WAL") != "wal") {
      throw StorageError("cannot switch " + path + " to WAL mode");
    }
    setup.ExecuteScript(Schema);
  }
  writer_ = std::make_unique<Writer>(path);
  SetSyncMode(writer_->db, syncMode);
  reader_ = std::make_unique<Reader>(path);
}

SqliteVisitStore::~SqliteVisitStore() = default;

void SqliteVisitStore::AddVisits(const std::vector<VisitCount>& counts) {
  std::lock_guard lock(writerMutex_);
  try {
    writer_->db.ExecuteScript("BEGIN IMMEDIATE");
    for (const VisitCount& count : counts) {
      const int rc = writer_->add.Execute({count.code, FormatDay(count.day), std::to_string(count.visits)});
      if (rc != SQLITE_DONE) throw StorageError(std::string("cannot add visits: ") + sqlite3_errstr(rc));
    }
    writer_->db.ExecuteScript("COMMIT");
  } catch (...) {
    sqlite3_exec(writer_->db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

LinkVisits SqliteVisitStore::ReadVisits(const std::string& code, std::chrono::sys_days from) {
  std::lock_guard lock(readerMutex_);
  LinkVisits visits;
  // Both in one read transaction, so that the total agrees with the days.
  reader_->db.ExecuteScript("BEGIN");
  try {
    visits.total = std::stoll(reader_->total.QueryText({code}).value_or("0"));
    reader_->daily.ForEachRow(code, FormatDay(from), [&visits](sqlite3_stmt* row) {
      if (const auto day = ParseDay(ColumnText(row, 0))) visits.daily.push_back({*day, sqlite3_column_int64(row, 1)});
    });
  } catch (...) {
    sqlite3_exec(reader_->db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  reader_->db.ExecuteScript("COMMIT");
  return visits;
}
