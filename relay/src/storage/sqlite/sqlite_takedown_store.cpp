/*
 * Takes links down by blocking or deleting them, keeps abuse reports and creator marks, and
 * answers the operator's listings and counts over one SQLite file. The methods share one
 * connection, db_, so a call holds mutex_ while it uses it; a write then takes the file's write
 * lock as well, in that order. Changes of several steps run in one immediate transaction, so their
 * checks and their writes see the same rows. Blocking, unblocking and deleting also raise the
 * generation in that transaction, which is how a poller of BlockGeneration learns to read
 * ActiveBlocks and DeletedCodes again. The row readers go by column position, so the column lists
 * in the SQL and the readers must change together.
 */
#include "storage/sqlite/sqlite_takedown_store.h"

#include <algorithm>

#include "storage/epoch_text.h"
#include "storage/sqlite/sqlite_write_lock.h"
#include "storage/visit_store.h"

namespace {

// The columns that ReadListing reads, from `links l` and `blocks b`.
#define LISTING_COLUMNS                                                                       \
  "l.code, l.type, l.address, l.created, "                                                    \
  "(SELECT coalesce(sum(min(max(v.count, 0), " MAX_VISITS_PER_DAY_SQL ")), 0) FROM visits v "   \
  "WHERE v.code = l.code), "                                                                  \
  "b.code IS NOT NULL, coalesce(b.reason, '') "
// The test for a lifted block belongs to the join, not to a WHERE: a link whose block was lifted
// still yields a row, with b.code NULL, and so lists as not blocked.
#define LISTING_FROM " FROM links l LEFT JOIN blocks b ON b.code = l.code AND b.lifted IS NULL "

constexpr const char* ShowSql = "SELECT " LISTING_COLUMNS LISTING_FROM "WHERE l.code = ?1";
// The links before the one whose code is parameter N (the last of the
// page before; '' for none), as a bound on the id that the scan of the
// id's index starts from. A code that is gone ends the listing.
#define PAGE_AFTER(N) \
  "l.id < (SELECT CASE WHEN ?" N " = '' THEN 9223372036854775807 " \
  "ELSE coalesce((SELECT id FROM links WHERE code = ?" N "), 0) END) "
// instr matches the text literally and with regard to case, so % and _ in a search are plain
// characters. Parameters are bound as text, hence the CAST of the limit. Paging goes by id and not
// by offset: after a page that ended at id 7, the next holds ids below 7, even if new links came
// in between.
constexpr const char* FindSql = "SELECT " LISTING_COLUMNS LISTING_FROM
                                "WHERE (instr(l.address, ?1) > 0 OR instr(l.address, ?2) > 0) AND " PAGE_AFTER("4")
                                "ORDER BY l.id DESC LIMIT CAST(?3 AS INTEGER)";
// The host of a stored address's `rest` after "://": up to the first of
// ":/?#" (a port, the path), or the whole of "[...]", without a trailing
// dot.
#define HOST_OF_REST                                                                                        \
  "rtrim(CASE WHEN substr(rest, 1, 1) = '[' THEN substr(rest, 1, instr(rest, ']')) "                       \
  "ELSE substr(rest, 1, min(instr(rest || ':', ':'), instr(rest || '/', '/'), instr(rest || '?', '?'), " \
  "instr(rest || '#', '#')) - 1) END, '.')"
#define REST_OF_ADDRESS "substr(address, instr(address, '://') + 3)"
// The host is cut from each address as it is read: "a.example:8080/x" has its colon at 10, the
// nearest of the four ends, so 9 characters remain. With ?3 set, hosts below ?1 match too, by
// their tail with the dot included: for "example.org" the last 12 characters must be
// ".example.org", which "a.example.org" has and "badexample.org" has not.
constexpr const char* FindHostSql =
    "WITH rests(id, rest) AS (SELECT id, " REST_OF_ADDRESS " FROM links), "
    "hosts(id, host) AS (SELECT id, " HOST_OF_REST " FROM rests) "
    "SELECT " LISTING_COLUMNS LISTING_FROM "JOIN hosts h ON h.id = l.id "
    "WHERE (h.host = ?1 OR h.host = ?2 OR (?3 = '1' AND substr(h.host, -length(?1) - 1) = '.' || ?1)) "
    "AND " PAGE_AFTER("5") "ORDER BY l.id DESC LIMIT CAST(?4 AS INTEGER)";
constexpr const char* RecentSql = "SELECT " LISTING_COLUMNS LISTING_FROM "ORDER BY l.id DESC LIMIT CAST(?1 AS INTEGER)";
// The listing's columns come first, at 0 to 6, so that ReadListing can read a report's row as
// well; the report's own follow at 7 to 11. The inner join leaves out reports whose link has no
// row.
#define REPORTS_OF(WHERE)                                                                  \
  "SELECT " LISTING_COLUMNS ", r.reason, r.contact, r.received, r.closed IS NULL, r.repeats " \
  "FROM reports r JOIN links l ON l.code = r.code "                                         \
  "LEFT JOIN blocks b ON b.code = l.code AND b.lifted IS NULL " WHERE " ORDER BY r.id DESC"
// Any ?1 other than 'all' lists the open reports alone.
constexpr const char* ReportsSql = REPORTS_OF("WHERE ?1 = 'all' OR r.closed IS NULL");
constexpr const char* ReportsOfSql = REPORTS_OF("WHERE r.code = ?1");
// Each count reads an index alone: links by their time, visits by day,
// and the small tables of reports and blocks.
constexpr const char* CountsSql =
    "SELECT (SELECT count(*) FROM links WHERE created >= CAST(?1 AS INTEGER)), "
    "(SELECT count(*) FROM links WHERE created >= CAST(?2 AS INTEGER)), "
    "(SELECT coalesce(sum(min(max(count, 0), " MAX_VISITS_PER_DAY_SQL ")), 0) FROM visits WHERE day = ?3), "
    "(SELECT coalesce(sum(1 + repeats), 0) FROM reports WHERE closed IS NULL), "
    "(SELECT count(*) FROM blocks WHERE lifted IS NULL)";
// The second sort key settles ties by name, so equal counts keep one order from call to call and
// the limit cuts at the same place.
constexpr const char* TopHostsSql =
    "WITH rests(rest) AS (SELECT " REST_OF_ADDRESS " FROM links WHERE created >= CAST(?1 AS INTEGER)) "
    "SELECT " HOST_OF_REST " AS host, count(*) AS n FROM rests GROUP BY host ORDER BY n DESC, host "
    "LIMIT CAST(?2 AS INTEGER)";
// creator <> '' drops cleared marks and also NULL ones, as a comparison with NULL is not true.
constexpr const char* TopCreatorsSql =
    "SELECT creator, count(*) AS n FROM links WHERE creator <> '' AND created >= CAST(?1 AS INTEGER) "
    "GROUP BY creator ORDER BY n DESC, creator LIMIT CAST(?2 AS INTEGER)";
constexpr const char* GenerationSql = "SELECT generation FROM block_generation WHERE id = 1";
// A block counts only while its link has a row, since the address comes from there.
constexpr const char* ActiveBlocksSql =
    "SELECT b.code, b.reason, l.address FROM blocks b JOIN links l ON l.code = b.code WHERE b.lifted IS NULL";
constexpr const char* LinkExistsSql = "SELECT 1 FROM links WHERE code = ?1";
// A block of a link blocked before and lifted since is a new block.
constexpr const char* BlockSql =
    "INSERT INTO blocks(code, reason) VALUES (?1, ?2) "
    "ON CONFLICT(code) DO UPDATE SET reason = excluded.reason, blocked = unixepoch(), lifted = NULL "
    "WHERE blocks.lifted IS NOT NULL";
// A row stands for itself and its repeats: two open rows with repeats 0 and 4 are 6 reports.
constexpr const char* OpenReportsSql =
    "SELECT coalesce(sum(1 + repeats), 0) FROM reports WHERE code = ?1 AND closed IS NULL";
constexpr const char* CloseReportsSql = "UPDATE reports SET closed = unixepoch() WHERE code = ?1 AND closed IS NULL";
// The row stays, with the time it was lifted. A second unblock finds no active block and changes
// no row, which is how Unblock tells the two apart.
constexpr const char* UnblockSql = "UPDATE blocks SET lifted = unixepoch() WHERE code = ?1 AND lifted IS NULL";
constexpr const char* BumpSql = "UPDATE block_generation SET generation = generation + 1 WHERE id = 1";
constexpr const char* AddReportSql = "INSERT INTO reports(code, reason, contact) VALUES (?1, ?2, ?3)";
// A sender is kept for its hour only: what the limit needs, no longer.
constexpr const char* ForgetSendersSql = "DELETE FROM report_senders WHERE since <= unixepoch() - 3600";
// The sender's reports in its hour with this one, and the seconds left of
// that hour.
constexpr const char* CountSenderSql =
    "INSERT INTO report_senders(sender, since, reports) VALUES (?1, unixepoch(), 1) "
    "ON CONFLICT(sender) DO UPDATE SET reports = reports + 1 "
    "RETURNING reports, since + 3600 - unixepoch()";
// Counts rows and leaves repeats out, unlike OpenReportsSql: the limit per link is on what is
// stored, and a repeat adds no row.
constexpr const char* LinkOpenRowsSql = "SELECT count(*) FROM reports WHERE code = ?1 AND closed IS NULL";
constexpr const char* CountOnNewestSql =
    "UPDATE reports SET repeats = repeats + 1 "
    "WHERE id = (SELECT max(id) FROM reports WHERE code = ?1 AND closed IS NULL)";
// The inner LIMIT stops the scan at the limit itself: to learn whether 500 rows are open, the
// 501st need not be read.
constexpr const char* AllOpenRowsSql =
    "SELECT count(*) FROM (SELECT 1 FROM reports WHERE closed IS NULL LIMIT CAST(?1 AS INTEGER))";
// Keeps three cases apart in one text: no row for an unknown code, 'none' for a link without a
// mark, and '' for a mark that was cleared.
constexpr const char* CreatorOfSql = "SELECT coalesce(creator, 'none') FROM links WHERE code = ?1";
// The test against '' looks redundant beside the equality, but it repeats the condition of the
// partial index links_by_creator; without it SQLite could not use that index for a bound ?1. It
// also makes an empty mark match nothing, rather than all cleared links.
constexpr const char* CountByCreatorSql = "SELECT count(*) FROM links WHERE creator <> '' AND creator = ?1";
constexpr const char* ByCreatorSql = "SELECT " LISTING_COLUMNS LISTING_FROM
                                     "WHERE l.creator <> '' AND l.creator = ?1 AND " PAGE_AFTER("3")
                                     "ORDER BY l.id DESC LIMIT CAST(?2 AS INTEGER)";
constexpr const char* CodesByCreatorSql = "SELECT code FROM links WHERE creator <> '' AND creator = ?1 ORDER BY id";
// Marks already cleared are passed over, so the number of changed rows is that of marks cleared by
// this run.
constexpr const char* ClearCreatorsSql =
    "UPDATE links SET creator = '' WHERE creator <> '' AND created < CAST(?1 AS INTEGER)";
// The first secret stored wins; a later proposal meets the row with id 1 and is ignored.
constexpr const char* KeepSecretSql = "INSERT OR IGNORE INTO creator_secret(id, secret) VALUES (1, ?1)";
constexpr const char* SecretSql = "SELECT secret FROM creator_secret WHERE id = 1";
constexpr const char* WasDeletedSql = "SELECT 1 FROM deleted_codes WHERE code = ?1";
// Everything kept of the link goes; the code stays as a tombstone.
constexpr const char* DeleteSql[] = {
    "DELETE FROM links WHERE code = ?1",
    "DELETE FROM visits WHERE code = ?1",
    "DELETE FROM blocks WHERE code = ?1",
    "DELETE FROM reports WHERE code = ?1",
    "INSERT OR IGNORE INTO deleted_codes(code) VALUES (?1)",
};
constexpr const char* DeletedCodesSql = "SELECT code FROM deleted_codes";
// A link is active if it was made since ?1 or has a visit row for day ?2 or later. Days are
// compared as text, so ?2 must be written as visits.day is. Links under an active block are left
// out, those with a lifted one are not.
constexpr const char* ActiveSinceSql =
    "SELECT l.code, l.address FROM links l "
    "WHERE (l.created >= CAST(?1 AS INTEGER) OR EXISTS (SELECT 1 FROM visits v WHERE v.code = l.code AND v.day >= ?2)) "
    "AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.code = l.code AND b.lifted IS NULL) ORDER BY l.id";

// Reads by position, in the order of LISTING_COLUMNS; a column added there moves those that
// REPORTS_OF appends, and so the numbers in ReadReport.
LinkListing ReadListing(sqlite3_stmt* row) {
  return LinkListing{ColumnText(row, 0),
                     ColumnText(row, 1),
                     ColumnText(row, 2),
                     std::chrono::sys_seconds(std::chrono::seconds(sqlite3_column_int64(row, 3))),
                     sqlite3_column_int64(row, 4),
                     sqlite3_column_int64(row, 5) != 0,
                     ColumnText(row, 6)};
}

AbuseReport ReadReport(sqlite3_stmt* row) {
  // Column 0 is the link's code, which the join makes equal to the report's.
  return AbuseReport{ColumnText(row, 0),
                     ColumnText(row, 7),
                     ColumnText(row, 8),
                     std::chrono::sys_seconds(std::chrono::seconds(sqlite3_column_int64(row, 9))),
                     sqlite3_column_int64(row, 10) != 0,
                     ReadListing(row),
                     sqlite3_column_int64(row, 11)};
}

// For queries that give a name and then its count; the order of the rows is kept.
std::vector<NameTally> ReadTallies(SqliteStatement& query, std::initializer_list<std::string_view> parameters) {
  std::vector<NameTally> tallies;
  query.ForEachRow(parameters, [&tallies](sqlite3_stmt* row) {
    tallies.push_back({ColumnText(row, 0), sqlite3_column_int64(row, 1)});
  });
  return tallies;
}

// For statements run to their end, where anything but SQLITE_DONE is a failure. The message is
// that of the connection's latest failure, so call this before anything else uses `db`.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_DONE) throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

SqliteTakedownStore::SqliteTakedownStore(const std::string& path, SqliteOpening opening)
    : fileWriteLock_(SqliteWriteLock(path)), db_(path, opening) {
  // A takedown asks for full sync whatever mode the link store was given.
  db_.SetSyncMode(SyncMode::Full);
}

std::int64_t SqliteTakedownStore::BlockGeneration() {
  std::lock_guard lock(mutex_);
  SqliteStatement generation(db_.handle(), GenerationSql);
  return std::stoll(generation.QueryText({}).value_or("0"));
}

std::vector<ActiveBlock> SqliteTakedownStore::ActiveBlocks() {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), ActiveBlocksSql);
  std::vector<ActiveBlock> blocks;
  query.ForEachRow({}, [&blocks](sqlite3_stmt* row) {
    blocks.push_back({ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2)});
  });
  return blocks;
}

// The frame of Block, BlockByCreator and Unblock; the caller holds mutex_. `codesOf` gives the
// codes and `change` alters one of them, telling whether a row changed. It is all or nothing as to
// unknown codes: one of them leaves the rest untouched, and the result then names only the unknown
// ones.
template <class Codes, class Change>
BlockChange SqliteTakedownStore::ChangeBlocks(const Codes& codesOf, const Change& change) {
  const std::lock_guard fileLock(*fileWriteLock_);
  BlockChange result;
  // With an unknown code nothing is changed: the transaction has only read.
  InTransaction(db_, "BEGIN IMMEDIATE", [&] {
    // Asked for inside the write transaction, so a list that comes from a query cannot go stale
    // before its codes are changed.
    const std::vector<std::string> codes = codesOf();
    SqliteStatement exists(db_.handle(), LinkExistsSql);
    // Goes through the whole list before giving up, so the caller learns of every unknown code at
    // once.
    for (const std::string& code : codes) {
      if (!exists.QueryText({code})) result.unknown.push_back(code);
    }
    if (!result.unknown.empty()) return;
    for (const std::string& code : codes) {
      (change(code, result) ? result.changed : result.unchanged).push_back(code);
    }
    // Once per call, however many codes changed, and not at all when none did, so that pollers do
    // not reload for nothing. Being in the same transaction, the new number is never seen without
    // the changes it announces.
    if (!result.changed.empty()) {
      SqliteStatement bump(db_.handle(), BumpSql);
      Check(bump.Execute({}), db_.handle(), "cannot count the change");
    }
  });
  return result;
}

BlockChange SqliteTakedownStore::Block(const std::vector<std::string>& codes, const std::string& reason) {
  std::lock_guard lock(mutex_);
  return BlockCodes([&codes] { return codes; }, reason);
}

// The caller holds mutex_. Open reports are closed even for a code that was blocked already, which
// then comes back as unchanged while its reports still count in reportsClosed.
BlockChange SqliteTakedownStore::BlockCodes(const std::function<std::vector<std::string>()>& codesOf,
                                            const std::string& reason) {
  sqlite3* db = db_.handle();
  SqliteStatement block(db, BlockSql);
  SqliteStatement open(db, OpenReportsSql);
  SqliteStatement close(db, CloseReportsSql);
  return ChangeBlocks(codesOf, [&](const std::string& code, BlockChange& result) {
    Check(block.Execute({code, reason}), db, "cannot block");
    // Read at once: the closing UPDATE below would overwrite the connection's count of changed
    // rows.
    const bool changed = sqlite3_changes(db) > 0;
    // Summed before they are closed, because the UPDATE would tell only the rows: one row with 4
    // repeats is 5 reports closed.
    result.reportsClosed += std::stoll(open.QueryText({code}).value_or("0"));
    Check(close.Execute({code}), db, "cannot close reports");
    return changed;
  });
}

// Lifts the block only; reports closed by the blocking stay closed.
BlockChange SqliteTakedownStore::Unblock(const std::vector<std::string>& codes) {
  std::lock_guard lock(mutex_);
  sqlite3* db = db_.handle();
  SqliteStatement unblock(db, UnblockSql);
  return ChangeBlocks([&codes] { return codes; }, [&](const std::string& code, BlockChange&) {
    Check(unblock.Execute({code}), db, "cannot unblock");
    return sqlite3_changes(db) > 0;
  });
}

// The limits are tried in order: the sender's hour, the link's open rows, then all open rows. The
// link comes before the total, so a further report on a link at its limit is still counted when
// the table is full, as it needs no new row.
ReportReceipt SqliteTakedownStore::AddReport(const NewReport& report, const ReportLimits& limits) {
  std::lock_guard lock(mutex_);
  const std::lock_guard fileLock(*fileWriteLock_);
  sqlite3* db = db_.handle();
  ReportReceipt receipt;
  InTransaction(db_, "BEGIN IMMEDIATE", [&] {
    // Must come before the counting: a sender's row from a past hour would otherwise be counted
    // on, with its old start, instead of beginning a new hour.
    SqliteStatement forget(db, ForgetSendersSql);
    Check(forget.Execute({}), db, "cannot forget report senders");
    SqliteStatement sender(db, CountSenderSql);
    std::int64_t sent = 0;
    // The statement adds this report and returns the new total in one go. The hour's start is left
    // as it was, so further reports do not prolong the wait.
    sender.ForEachRow({report.sender}, [&](sqlite3_stmt* row) {
      sent = sqlite3_column_int64(row, 0);
      // The clock can move on between the two statements: an hour begun at 1000 is kept at 4599,
      // yet at 4600 has 0 seconds left. The caller is told at least 1.
      receipt.retryAfterSeconds = std::max<std::int64_t>(1, sqlite3_column_int64(row, 1));
    });
    // `sent` includes this report, so with a limit of 5 the fifth passes and the sixth is refused.
    if (sent > limits.perSenderHourly) {
      receipt.outcome = ReportReceipt::Outcome::SenderLimited;
      return;
    }
    // Set above for every sender; only a limited one is to be told to wait.
    receipt.retryAfterSeconds = 0;
    SqliteStatement linkRows(db, LinkOpenRowsSql);
    // At the limit only the number is kept, on the newest open report; this one's reason and
    // contact are not stored.
    if (std::stoll(linkRows.QueryText({report.code}).value_or("0")) >= limits.openPerLink) {
      SqliteStatement countOn(db, CountOnNewestSql);
      Check(countOn.Execute({report.code}), db, "cannot count report");
      receipt.outcome = ReportReceipt::Outcome::Counted;
      return;
    }
    // Zero turns the limit on all open reports off.
    if (limits.openInAll > 0) {
      SqliteStatement allRows(db, AllOpenRowsSql);
      if (std::stoll(allRows.QueryText({std::to_string(limits.openInAll)}).value_or("0")) >= limits.openInAll) {
        receipt.outcome = ReportReceipt::Outcome::Full;
        return;
      }
    }
    SqliteStatement add(db, AddReportSql);
    Check(add.Execute({report.code, report.reason, report.contact}), db, "cannot store report");
    receipt.outcome = ReportReceipt::Outcome::Stored;
  });
  return receipt;
}

// `each` runs with mutex_ held and the transaction open, so a slow one keeps other threads' calls
// on this store waiting.
void SqliteTakedownStore::ForEachReport(bool all, const std::function<void(const AbuseReport&)>& each) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), ReportsSql);
  // One read transaction, so that the listing is one snapshot however
  // slowly its reader takes it.
  InTransaction(db_, "BEGIN", [&] {
    query.ForEachRow({all ? "all" : "open"}, [&each](sqlite3_stmt* row) { each(ReadReport(row)); });
  });
}

// Takes mutex_ itself, so it is for callers that do not hold it. The parameters are views of the
// caller's strings, which need to live only until it returns.
std::vector<LinkListing> SqliteTakedownStore::List(const char* sql,
                                                   std::initializer_list<std::string_view> parameters) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), sql);
  std::vector<LinkListing> links;
  query.ForEachRow(parameters, [&links](sqlite3_stmt* row) { links.push_back(ReadListing(row)); });
  return links;
}

std::optional<LinkListing> SqliteTakedownStore::Show(const std::string& code) {
  auto links = List(ShowSql, {code});
  if (links.empty()) return std::nullopt;
  return std::move(links.front());
}

// One text is bound to both places, two are alternatives; the check for none comes first because
// front and back need an element.
std::vector<LinkListing> SqliteTakedownStore::Find(const std::vector<std::string>& texts, const ListingPage& page) {
  if (texts.empty()) return {};
  // The text made of the limit is a temporary that lasts until the end of this statement, which is
  // long enough for the view of it. A parameter list kept in a variable would outlive it.
  return List(FindSql, {texts.front(), texts.back(), std::to_string(page.limit), page.after});
}

std::vector<LinkListing> SqliteTakedownStore::FindHost(const std::vector<std::string>& hosts, bool under,
                                                       const ListingPage& page) {
  if (hosts.empty()) return {};
  return List(FindHostSql, {hosts.front(), hosts.back(), under ? "1" : "0", std::to_string(page.limit), page.after});
}

std::vector<LinkListing> SqliteTakedownStore::Recent(std::size_t count) {
  return List(RecentSql, {std::to_string(count)});
}

// Nothing for an unknown code, a default mark for a link that never had one, Cleared for an
// emptied one, otherwise the mark itself.
std::optional<CreatorMark> SqliteTakedownStore::CreatorOf(const std::string& code) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), CreatorOfSql);
  const auto creator = query.QueryText({code});
  if (!creator) return std::nullopt;
  if (*creator == "none") return CreatorMark{};
  if (creator->empty()) return CreatorMark{CreatorMark::State::Cleared, ""};
  return CreatorMark{CreatorMark::State::Kept, *creator};
}

std::int64_t SqliteTakedownStore::CountByCreator(const std::string& mark) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), CountByCreatorSql);
  return std::stoll(query.QueryText({mark}).value_or("0"));
}

std::vector<LinkListing> SqliteTakedownStore::ByCreator(const std::string& mark, const ListingPage& page) {
  return List(ByCreatorSql, {mark, std::to_string(page.limit), page.after});
}

// The creator's codes are read inside the transaction that blocks them, so no link of theirs can
// be added between the two steps. An empty mark finds no codes and changes nothing.
BlockChange SqliteTakedownStore::BlockByCreator(const std::string& mark, const std::string& reason) {
  std::lock_guard lock(mutex_);
  return BlockCodes(
      [&] {
        SqliteStatement query(db_.handle(), CodesByCreatorSql);
        std::vector<std::string> codes;
        query.ForEachRow({mark}, [&codes](sqlite3_stmt* row) { codes.push_back(ColumnText(row, 0)); });
        return codes;
      },
      reason);
}

// For a single statement, which SQLite makes a transaction of its own. The caller holds mutex_,
// which also keeps the number of changed rows below that of this statement.
std::int64_t SqliteTakedownStore::Write(const char* sql, std::initializer_list<std::string_view> parameters,
                                        const char* what) {
  const std::lock_guard fileLock(*fileWriteLock_);
  SqliteStatement write(db_.handle(), sql);
  Check(write.Execute(parameters), db_.handle(), what);
  return sqlite3_changes(db_.handle());
}

std::int64_t SqliteTakedownStore::ClearCreatorMarks(std::chrono::sys_seconds before) {
  std::lock_guard lock(mutex_);
  return Write(ClearCreatorsSql, {EpochText(before)}, "cannot clear creator marks");
}

// Offers a secret and returns the one that holds: of two relays proposing different ones, both get
// the one stored first, so the result may differ from `proposed`.
std::string SqliteTakedownStore::CreatorSecret(const std::string& proposed) {
  std::lock_guard lock(mutex_);
  Write(KeepSecretSql, {proposed}, "cannot keep the creator secret");
  SqliteStatement query(db_.handle(), SecretSql);
  return query.QueryText({}).value_or(proposed);
}

// All or nothing as to unknown codes, like ChangeBlocks. A code deleted earlier is not unknown but
// reported apart, so the same list can be run again after it succeeded.
DeleteChange SqliteTakedownStore::Delete(const std::vector<std::string>& codes) {
  std::lock_guard lock(mutex_);
  const std::lock_guard fileLock(*fileWriteLock_);
  DeleteChange result;
  InTransaction(db_, "BEGIN IMMEDIATE", [&] {
    SqliteStatement exists(db_.handle(), LinkExistsSql);
    SqliteStatement wasDeleted(db_.handle(), WasDeletedSql);
    for (const std::string& code : codes) {
      if (exists.QueryText({code})) {
        result.deleted.push_back(code);
      } else {
        (wasDeleted.QueryText({code}) ? result.deletedBefore : result.unknown).push_back(code);
      }
    }
    // The lists were filled before the verdict; they are emptied so that the result claims no
    // deletion that did not happen.
    if (!result.unknown.empty()) {
      result.deleted.clear();
      result.deletedBefore.clear();
      return;
    }
    // Statement by statement over all codes, so each is prepared once. The tombstones go in with
    // the same commit that removes the links, so no writer finds a code free in between. A code
    // given twice does no harm: its second DELETE finds no row and its second tombstone is
    // ignored.
    for (const char* sql : DeleteSql) {
      SqliteStatement step(db_.handle(), sql);
      for (const std::string& code : result.deleted) Check(step.Execute({code}), db_.handle(), "cannot delete");
    }
    // Deletions share the counter with blocks, so a poller notices them the same way. Codes
    // deleted before do not raise it.
    if (!result.deleted.empty()) {
      SqliteStatement bump(db_.handle(), BumpSql);
      Check(bump.Execute({}), db_.handle(), "cannot count the change");
    }
  });
  return result;
}

std::vector<std::string> SqliteTakedownStore::DeletedCodes() {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), DeletedCodesSql);
  std::vector<std::string> codes;
  query.ForEachRow({}, [&codes](sqlite3_stmt* row) { codes.push_back(ColumnText(row, 0)); });
  return codes;
}

// The same moment is given twice because links keep seconds since the epoch and visits only the
// day.
std::vector<LinkAddress> SqliteTakedownStore::LinksActiveSince(std::chrono::sys_seconds since,
                                                               const std::string& sinceDay) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), ActiveSinceSql);
  std::vector<LinkAddress> links;
  query.ForEachRow({EpochText(since), sinceDay},
                   [&links](sqlite3_stmt* row) { links.push_back({ColumnText(row, 0), ColumnText(row, 1)}); });
  return links;
}

std::vector<AbuseReport> SqliteTakedownStore::ReportsOf(const std::string& code) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), ReportsOfSql);
  std::vector<AbuseReport> reports;
  query.ForEachRow({code}, [&reports](sqlite3_stmt* row) { reports.push_back(ReadReport(row)); });
  return reports;
}

// The generation stays as it is, since no block changes. Codes are not checked: one without open
// reports adds 0, as does the second mention of a code whose reports were just closed.
std::int64_t SqliteTakedownStore::CloseReports(const std::vector<std::string>& codes) {
  std::lock_guard lock(mutex_);
  const std::lock_guard fileLock(*fileWriteLock_);
  std::int64_t closed = 0;
  InTransaction(db_, "BEGIN IMMEDIATE", [&] {
    SqliteStatement open(db_.handle(), OpenReportsSql);
    SqliteStatement close(db_.handle(), CloseReportsSql);
    for (const std::string& code : codes) {
      closed += std::stoll(open.QueryText({code}).value_or("0"));
      Check(close.Execute({code}), db_.handle(), "cannot close reports");
    }
  });
  return closed;
}

TakedownCounts SqliteTakedownStore::Counts(std::chrono::sys_seconds dayStart, std::chrono::sys_seconds hourStart,
                                           const std::string& day) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), CountsSql);
  TakedownCounts counts;
  query.ForEachRow({EpochText(dayStart), EpochText(hourStart), day}, [&counts](sqlite3_stmt* row) {
    // The fields are filled in the order of CountsSql's columns: links of the day, links of the
    // hour, visits of the day, open reports with their repeats, active blocks. Two fields swapped
    // would still compile.
    counts = {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2),
              sqlite3_column_int64(row, 3), sqlite3_column_int64(row, 4)};
  });
  return counts;
}

std::vector<NameTally> SqliteTakedownStore::TopHostsSince(std::chrono::sys_seconds since, std::size_t limit) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), TopHostsSql);
  return ReadTallies(query, {EpochText(since), std::to_string(limit)});
}

// Links without a mark or with a cleared one are in no tally, so the counts may add up to less
// than the links made since then.
std::vector<NameTally> SqliteTakedownStore::TopCreatorsSince(std::chrono::sys_seconds since, std::size_t limit) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_.handle(), TopCreatorsSql);
  return ReadTallies(query, {EpochText(since), std::to_string(limit)});
}
