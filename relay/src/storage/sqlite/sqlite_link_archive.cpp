#include "storage/sqlite/sqlite_link_archive.h"

#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_schema.h"
#include "storage/visit_days_text.h"
#include "text/utc_time.h"

namespace {

// Each link with its days as "YYYY-MM-DD=count,..." in one row, found
// through the visits' key, so that one pass in id order streams them all.
constexpr const char* ExportSql = R"sql(
  SELECT l.code, l.type, l.address, l.created,
         (SELECT group_concat(v.day || '=' || v.count, ',')
            FROM (SELECT day, count FROM visits WHERE code = l.code ORDER BY day) AS v)
    FROM links AS l ORDER BY l.id
)sql";
constexpr const char* InsertSql =
    "INSERT INTO links(code, type, address, created) VALUES (?1, ?2, ?3, CAST(?4 AS INTEGER))";
constexpr const char* FindByCodeSql = "SELECT type, address FROM links WHERE code = ?1";
constexpr const char* FindCodeSql = "SELECT code FROM links WHERE type = ?1 AND address = ?2";
constexpr const char* AddVisitsSql =
    "INSERT INTO visits(code, day, count) VALUES (?1, ?2, CAST(?3 AS INTEGER)) "
    "ON CONFLICT(code, day) DO UPDATE SET count = count + excluded.count";

}  // namespace

struct SqliteLinkArchive::Statements {
  explicit Statements(sqlite3* db)
      : insert(db, InsertSql), findByCode(db, FindByCodeSql), findCode(db, FindCodeSql), addVisits(db, AddVisitsSql) {}

  SqliteStatement insert;
  SqliteStatement findByCode;
  SqliteStatement findCode;
  SqliteStatement addVisits;
};

SqliteLinkArchive::SqliteLinkArchive(const std::string& path) : path_(path) {
  db_ = std::make_unique<SqliteConnection>(path);
  if (db_->QueryPragma("PRAGMA journal_mode=WAL") != "wal") throw StorageError("cannot switch " + path + " to WAL mode");
  PrepareSqliteSchema(*db_, path);
  // A few hundred commits for a million links: each may as well be durable.
  db_->SetSyncMode(SyncMode::Full);
  // The two unique indexes take each new link at a random place; with
  // SQLite's 2 MB of cache a large import would read most pages back from
  // the disk. This connection lives for one command only.
  db_->ExecuteScript("PRAGMA cache_size = -262144");
  statements_ = std::make_unique<Statements>(db_->handle());
}

SqliteLinkArchive::~SqliteLinkArchive() = default;

void SqliteLinkArchive::ExportAll(const std::function<void(const ArchivedLink&)>& each) {
  SqliteStatement query(db_->handle(), ExportSql);
  db_->ExecuteScript("BEGIN");
  try {
    query.ForEachRow({}, [&each](sqlite3_stmt* row) {
      each(ArchivedLink{ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2),
                        std::chrono::sys_seconds(std::chrono::seconds(sqlite3_column_int64(row, 3))),
                        ParseVisitDays(ColumnText(row, 4))});
    });
  } catch (...) {
    sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  db_->ExecuteScript("COMMIT");
}

std::vector<ImportResult> SqliteLinkArchive::ImportBatch(const std::vector<ArchivedLink>& links) {
  std::vector<ImportResult> results;
  try {
    db_->ExecuteScript("BEGIN IMMEDIATE");
    for (const ArchivedLink& link : links) results.push_back(ImportOne(link));
    db_->ExecuteScript("COMMIT");
  } catch (...) {
    sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return results;
}

ImportResult SqliteLinkArchive::ImportOne(const ArchivedLink& link) {
  const std::string created = std::to_string(link.created.time_since_epoch().count());
  const int rc = statements_->insert.Execute({link.code, link.type, link.address, created});
  if (rc == SQLITE_CONSTRAINT_UNIQUE) {
    std::optional<ImportResult> result;
    statements_->findByCode.ForEachRow({link.code}, [&](sqlite3_stmt* row) {
      const bool same = ColumnText(row, 0) == link.type && ColumnText(row, 1) == link.address;
      result = ImportResult{same ? ImportResult::Outcome::Identical : ImportResult::Outcome::CodeTaken, ""};
    });
    if (result) return *result;
    return {ImportResult::Outcome::AddressTaken,
            statements_->findCode.QueryText({link.type, link.address}).value_or("")};
  }
  if (rc != SQLITE_DONE) throw StorageError(std::string("cannot import link: ") + sqlite3_errstr(rc));
  for (const DailyVisits& day : link.visits) {
    const int added = statements_->addVisits.Execute({link.code, FormatDay(day.day), std::to_string(day.visits)});
    if (added != SQLITE_DONE) throw StorageError(std::string("cannot import visits: ") + sqlite3_errstr(added));
  }
  return {ImportResult::Outcome::Imported, ""};
}
