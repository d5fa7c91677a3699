#include "storage/sqlite/sqlite_link_archive.h"

#include "core/utc_time.h"
#include "storage/epoch_text.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/visit_days_text.h"

namespace {

// Each link with its days as "YYYY-MM-DD=count,..." in one row, found
// through the visits' key, and its block unless lifted, so that one pass
// in id order streams them all.
constexpr const char* ExportSql = R"sql(
  SELECT l.code, l.type, l.address, l.created,
         (SELECT group_concat(v.day || '=' || v.count, ',')
            FROM (SELECT day, count FROM visits WHERE code = l.code ORDER BY day) AS v),
         b.code IS NOT NULL, b.blocked, b.reason, l.creator, l.named, l.expires, l.max_visits, l.end_visits,
         l.visits_used_up
    FROM links AS l LEFT JOIN blocks AS b ON b.code = l.code AND b.lifted IS NULL ORDER BY l.id
)sql";
// ?6 says whether the link has a mark at all ('' being a cleared one). A
// name is taken by another case of any code, as in LinkStore::Insert; a
// link with an end (?8 or ?9) is no shared one either.
constexpr const char* InsertSql =
    "INSERT INTO links(code, type, address, created, creator, named, shared, expires, max_visits, end_visits, "
    "visits_used_up) "
    "SELECT ?1, ?2, ?3, CAST(?4 AS INTEGER), CASE WHEN ?6 = 'marked' THEN ?5 END, ?7 = '1', "
    "?7 <> '1' AND ?8 = '' AND ?9 = '', CAST(nullif(?8, '') AS INTEGER), CAST(nullif(?9, '') AS INTEGER), "
    "CAST(?10 AS INTEGER), CAST(nullif(?11, '') AS INTEGER) "
    "WHERE NOT EXISTS (SELECT 1 FROM links WHERE lower(code) = lower(?1) AND code <> ?1 AND (?7 = '1' OR named = 1))";
constexpr const char* FindByCodeSql =
    "SELECT l.type, l.address, b.code IS NOT NULL, b.blocked, b.reason FROM links AS l "
    "LEFT JOIN blocks AS b ON b.code = l.code AND b.lifted IS NULL WHERE l.code = ?1";
constexpr const char* FindCodeSql = "SELECT code FROM links WHERE type = ?1 AND address = ?2 AND shared = 1";
constexpr const char* AddVisitsSql =
    "INSERT INTO visits(code, day, count) VALUES (?1, ?2, CAST(?3 AS INTEGER)) "
    "ON CONFLICT(code, day) DO UPDATE SET count = min(max(count, 0), " MAX_VISITS_PER_DAY_SQL
    " - excluded.count) + excluded.count";
// A row left by a lifted block gives way to the imported one.
constexpr const char* AddBlockSql =
    "INSERT INTO blocks(code, reason, blocked) VALUES (?1, ?2, CAST(?3 AS INTEGER)) "
    "ON CONFLICT(code) DO UPDATE SET reason = excluded.reason, blocked = excluded.blocked, lifted = NULL";
// Relays poll this to learn of new blocks.
constexpr const char* BumpGenerationSql = "UPDATE block_generation SET generation = generation + 1 WHERE id = 1";

// The block of a row whose columns from `first` on are "blocked?", the
// time and the reason.
std::optional<ArchivedBlock> ReadBlock(sqlite3_stmt* row, int first) {
  if (sqlite3_column_int64(row, first) == 0) return std::nullopt;
  return ArchivedBlock{std::chrono::sys_seconds(std::chrono::seconds(sqlite3_column_int64(row, first + 1))),
                       ColumnText(row, first + 2)};
}

}  // namespace

struct SqliteLinkArchive::Statements {
  explicit Statements(sqlite3* db)
      : insert(db, InsertSql),
        findByCode(db, FindByCodeSql),
        findCode(db, FindCodeSql),
        addVisits(db, AddVisitsSql),
        addBlock(db, AddBlockSql),
        bumpGeneration(db, BumpGenerationSql) {}

  SqliteStatement insert;
  SqliteStatement findByCode;
  SqliteStatement findCode;
  SqliteStatement addVisits;
  SqliteStatement addBlock;
  SqliteStatement bumpGeneration;
};

SqliteLinkArchive::SqliteLinkArchive(const std::string& path, SqliteOpening opening) {
  db_ = std::make_unique<SqliteConnection>(path, opening);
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
  InTransaction(*db_, "BEGIN", [&] {
    query.ForEachRow({}, [&each](sqlite3_stmt* row) {
      each(ArchivedLink{ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2),
                        std::chrono::sys_seconds(std::chrono::seconds(sqlite3_column_int64(row, 3))),
                        ParseVisitDays(ColumnText(row, 4)), ReadBlock(row, 5),
                        sqlite3_column_type(row, 8) == SQLITE_NULL ? std::nullopt
                                                                   : std::optional(ColumnText(row, 8)),
                        sqlite3_column_int64(row, 9) == 1,
                        LinkEnd{TimeOfEpochText(ColumnText(row, 10)), CountOfText(ColumnText(row, 11))},
                        EndProgress{static_cast<std::uint32_t>(sqlite3_column_int64(row, 12)),
                                    TimeOfEpochText(ColumnText(row, 13))}});
    });
  });
}

std::vector<ImportResult> SqliteLinkArchive::ImportBatch(const std::vector<ArchivedLink>& links) {
  return InTransaction(*db_, "BEGIN IMMEDIATE", [&] {
    std::vector<ImportResult> results;
    bool blocked = false;
    for (const ArchivedLink& link : links) {
      results.push_back(ImportOne(link));
      blocked = blocked || (link.block && results.back().outcome == ImportResult::Outcome::Imported);
    }
    if (blocked) {
      const int bumped = statements_->bumpGeneration.Execute({});
      if (bumped != SQLITE_DONE) throw StorageError(std::string("cannot count the blocks: ") + sqlite3_errstr(bumped));
    }
    return results;
  });
}

ImportResult SqliteLinkArchive::ImportOne(const ArchivedLink& link) {
  const std::string created = EpochText(link.created);
  const int rc = statements_->insert.Execute({link.code, link.type, link.address, created, link.creator.value_or(""),
                                              link.creator ? "marked" : "none", link.named ? "1" : "0",
                                              EpochText(link.end.expires), CountText(link.end.maxVisits),
                                              std::to_string(link.progress.visits),
                                              EpochText(link.progress.visitsUsedUp)});
  // No row changed: another case of a name holds the code, or the code is
  // a deleted link's, which the trigger skips.
  const bool skipped = rc == SQLITE_DONE && sqlite3_changes(db_->handle()) == 0;
  if (rc == SQLITE_CONSTRAINT_UNIQUE || skipped) {
    std::optional<ImportResult> result;
    statements_->findByCode.ForEachRow({link.code}, [&](sqlite3_stmt* row) {
      if (ColumnText(row, 0) != link.type || ColumnText(row, 1) != link.address) {
        result = ImportResult{ImportResult::Outcome::CodeTaken, ""};
      } else {
        const bool sameBlock = ReadBlock(row, 2) == link.block;
        result = ImportResult{sameBlock ? ImportResult::Outcome::Identical : ImportResult::Outcome::BlockDiffers, ""};
      }
    });
    if (result) return *result;
    const bool shared = !link.named && !link.end.any();
    auto pair = !shared ? std::nullopt : statements_->findCode.QueryText({link.type, link.address});
    if (!pair) return {ImportResult::Outcome::CodeTaken, ""};
    return {ImportResult::Outcome::AddressTaken, std::move(*pair)};
  }
  if (rc != SQLITE_DONE) throw StorageError(std::string("cannot import link: ") + sqlite3_errstr(rc));
  for (const DailyVisits& day : link.visits) {
    const int added = statements_->addVisits.Execute({link.code, FormatDay(day.day), std::to_string(day.visits)});
    if (added != SQLITE_DONE) throw StorageError(std::string("cannot import visits: ") + sqlite3_errstr(added));
  }
  if (link.block) {
    const std::string at = EpochText(link.block->at);
    const int added = statements_->addBlock.Execute({link.code, link.block->reason, at});
    if (added != SQLITE_DONE) throw StorageError(std::string("cannot import the block: ") + sqlite3_errstr(added));
  }
  return {ImportResult::Outcome::Imported, ""};
}
