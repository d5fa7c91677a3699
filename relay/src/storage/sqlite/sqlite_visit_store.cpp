/*
 * Adds visits per link and day to the visits table and reads them back for one link or for many.
 * Writing and reading each have their own connection, prepared statements and mutex, so a reader
 * and the flush never wait on each other's mutex. A write also takes the lock shared by this
 * process's writers to the file, and holds it until its transaction has ended.
 */
#include "storage/sqlite/sqlite_visit_store.h"

#include "core/utc_time.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_write_lock.h"
#include "storage/visit_tally.h"

namespace {

// A day's count stays within MaxVisitsPerDay, also one stored beyond it
// before; the sum cannot overflow in between.
constexpr const char* AddSql =
    "INSERT INTO visits(code, day, count) VALUES (?1, ?2, CAST(?3 AS INTEGER)) "
    "ON CONFLICT(code, day) DO UPDATE SET count = min(max(count, 0), " MAX_VISITS_PER_DAY_SQL
    " - excluded.count) + excluded.count";
// Each row is bounded before the sum, and coalesce turns the null that sum gives for a link
// without rows into 0.
constexpr const char* TotalSql =
    "SELECT coalesce(sum(min(max(count, 0), " MAX_VISITS_PER_DAY_SQL ")), 0) FROM visits WHERE code = ?1";
// Days are compared and sorted as text, which follows the calendar because YYYY-MM-DD puts the
// year first.
constexpr const char* DailySql = "SELECT day, min(max(count, 0), " MAX_VISITS_PER_DAY_SQL
                                 ") FROM visits WHERE code = ?1 AND day >= ?2 ORDER BY day";
// The codes come as one JSON array, so that one statement asks for them
// all, through the visits' key.
constexpr const char* ManySql = "SELECT code, day, count FROM visits WHERE code IN (SELECT value FROM json_each(?1))";

// `codes` as a JSON array of strings.
std::string JsonList(const std::vector<std::string>& codes) {
  std::string list = "[";
  for (const std::string& code : codes) {
    if (list.size() > 1) list += ',';
    list += '"';
    for (const char c : code) {
      if (c == '"' || c == '\\') {
        list += '\\';
        list += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        constexpr char Hex[] = "0123456789abcdef";
        list += "\\u00";
        list += Hex[(c >> 4) & 0xf];
        list += Hex[c & 0xf];
      } else {
        list += c;
      }
    }
    list += '"';
  }
  return list + "]";
}

}  // namespace

struct SqliteVisitStore::Writer {
  explicit Writer(const std::string& path) : db(path), add(db.handle(), AddSql) {}

  // Declared before the statement, so it is opened first and closed only after the statement
  // prepared on it is gone.
  SqliteConnection db;
  SqliteStatement add;
};

struct SqliteVisitStore::Reader {
  explicit Reader(const std::string& path)
      : db(path), total(db.handle(), TotalSql), daily(db.handle(), DailySql), many(db.handle(), ManySql) {}

  SqliteConnection db;
  SqliteStatement total;
  SqliteStatement daily;
  SqliteStatement many;
};

SqliteVisitStore::SqliteVisitStore(const std::string& path, SyncMode syncMode) {
  writer_ = std::make_unique<Writer>(path);
  writer_->db.SetSyncMode(syncMode);
  fileWriteLock_ = SqliteWriteLock(path);
  reader_ = std::make_unique<Reader>(path);
}

SqliteVisitStore::~SqliteVisitStore() = default;

void SqliteVisitStore::AddVisits(const std::vector<VisitCount>& counts) {
  const std::lock_guard lock(writerMutex_);
  const std::lock_guard fileLock(*fileWriteLock_);
  InTransaction(writer_->db, "BEGIN IMMEDIATE", [&] {
    for (const VisitCount& count : counts) {
      // The count is bound as text, hence the CAST in AddSql. With a day stored 3 below the
      // maximum and 5 more arriving, the stored count is first lowered to the maximum minus 5, so
      // the sum ends exactly at the maximum.
      const int rc = writer_->add.Execute({count.code, FormatDay(count.day), std::to_string(BoundedDayVisits(count.visits))});
      if (rc != SQLITE_DONE) throw StorageError(std::string("cannot add visits: ") + sqlite3_errstr(rc));
    }
  });
}

LinkVisits SqliteVisitStore::ReadVisits(const std::string& code, std::chrono::sys_days from) {
  std::lock_guard lock(readerMutex_);
  LinkVisits visits;
  // Both in one read transaction, so that the total agrees with the days.
  InTransaction(reader_->db, "BEGIN", [&] {
    visits.total = std::stoll(reader_->total.QueryText({code}).value_or("0"));
    reader_->daily.ForEachRow({code, FormatDay(from)}, [&visits](sqlite3_stmt* row) {
      // A row whose day does not parse is left out here but still counts in the total.
      if (const auto day = ParseDay(ColumnText(row, 0))) visits.daily.push_back({*day, sqlite3_column_int64(row, 1)});
    });
  });
  return visits;
}

std::vector<LinkVisits> SqliteVisitStore::ReadVisitsOfCodes(const std::vector<std::string>& codes,
                                                            std::chrono::sys_days from) {
  std::lock_guard lock(readerMutex_);
  VisitTally tally(codes, from);
  // The query neither limits the days nor bounds the counts, so the tally receives them as stored.
  reader_->many.ForEachRow({JsonList(codes)}, [&tally](sqlite3_stmt* row) {
    if (const auto day = ParseDay(ColumnText(row, 1))) tally.Add(ColumnText(row, 0), *day, sqlite3_column_int64(row, 2));
  });
  return tally.Take();
}
