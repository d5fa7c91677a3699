/*
 * Keeps the operator's side of the links in PostgreSQL: blocks, abuse reports, deletions, creator
 * marks and the listings and counts that show them. The methods run statements by name on
 * connections borrowed through the pool's Run, and the small Read functions turn rows into records
 * by column position. Changes that take several statements share one transaction, and those that
 * alter blocks or delete links also raise the generation counter in it, which BlockGeneration
 * reads. Run may repeat a whole method body on a new connection, so each body builds its result
 * from scratch.
 */
#include "storage/postgres/postgres_takedown_store.h"

#include <algorithm>

#include "storage/epoch_text.h"
#include "storage/postgres/connection_uri.h"
#include "storage/visit_store.h"

namespace {

using Statement = PostgresStatement;

// The columns that ReadListing reads, from `links l` and `blocks b`.
#define LISTING_COLUMNS                                                                      \
  "l.code, l.type, l.address, extract(epoch FROM l.created)::bigint, "                       \
  "(SELECT coalesce(sum(LEAST(GREATEST(v.count, 0), " MAX_VISITS_PER_DAY_SQL ")), 0) FROM visits v " \
  "WHERE v.code = l.code), "                                                                 \
  "b.code IS NOT NULL, coalesce(b.reason, '') "
// The test for a lifted block belongs to the join, not to a WHERE: there it would drop links whose
// block was lifted, while here they stay in the listing and show as not blocked.
#define LISTING_FROM " FROM links l LEFT JOIN blocks b ON b.code = l.code AND b.lifted IS NULL "

constexpr Statement Generation{"block_generation", "SELECT generation FROM block_generation", 0};
// The inner join leaves out a block whose code has no link, since there is no address to give with
// it.
constexpr Statement ActiveBlocksSql{
    "active_blocks",
    "SELECT b.code, b.reason, l.address FROM blocks b JOIN links l ON l.code = b.code WHERE b.lifted IS NULL", 0};
constexpr Statement LinkExists{"link_exists", "SELECT 1 FROM links WHERE code = $1", 1};
// A block of a link blocked before and lifted since is a new block.
constexpr Statement BlockLink{"block_link",
                              "INSERT INTO blocks (code, reason) VALUES ($1, $2) ON CONFLICT (code) DO UPDATE "
                              "SET reason = excluded.reason, blocked = now(), lifted = NULL "
                              "WHERE blocks.lifted IS NOT NULL RETURNING true",
                              2};
// Gives the number of reports closed, repeats included: two open rows with repeats 0 and 3 give 1
// + 4 = 5. The sum is 0 when nothing was open, so closing twice counts nothing the second time.
constexpr Statement CloseLinkReports{"close_reports",
                                 "WITH closed AS (UPDATE reports SET closed = now() WHERE code = $1 AND closed IS NULL "
                                 "RETURNING repeats) SELECT coalesce(sum(1 + repeats), 0) FROM closed",
                                 1};
// A row comes back only when an active block was lifted, which is how Unblock tells changed codes
// from unchanged ones.
constexpr Statement UnblockLink{
    "unblock_link", "UPDATE blocks SET lifted = now() WHERE code = $1 AND lifted IS NULL RETURNING true", 1};
// The update locks the single counter row until the transaction ends, so two changes that both get
// here commit one after the other and no step of the counter is lost.
constexpr Statement Bump{"bump_generation", "UPDATE block_generation SET generation = generation + 1", 0};
constexpr Statement AddReportSql{"add_report", "INSERT INTO reports (code, reason, contact) VALUES ($1, $2, $3)", 3};
// A sender is kept for its hour only: what the limit needs, no longer.
// Relays forgetting at once skip each other's rows rather than wait.
constexpr Statement ForgetSenders{"forget_report_senders",
                                  "DELETE FROM report_senders WHERE sender IN (SELECT sender FROM report_senders "
                                  "WHERE since <= now() - interval '1 hour' LIMIT 100 FOR UPDATE SKIP LOCKED)",
                                  0};
// The sender's reports in its hour with this one, and the seconds left of
// that hour; the row's lock holds the next report of the sender until
// this transaction ends.
constexpr Statement CountSender{
    "count_report_sender",
    "INSERT INTO report_senders AS s (sender, since, reports) VALUES ($1, now(), 1) ON CONFLICT (sender) DO UPDATE "
    "SET since = CASE WHEN s.since <= now() - interval '1 hour' THEN now() ELSE s.since END, "
    "reports = CASE WHEN s.since <= now() - interval '1 hour' THEN 1 ELSE s.reports + 1 END "
    "RETURNING reports, ceil(extract(epoch FROM since + interval '1 hour' - now()))::bigint",
    1};
// Reports of one link wait for each other, whichever relay takes them,
// so that no two see room for one more row at once.
constexpr Statement LockLinkReports{"lock_link_reports", "SELECT pg_advisory_xact_lock(2505, hashtext($1))", 1};
// Counts rows and not their repeats, so a link at its limit stays there however often it is
// reported again.
constexpr Statement LinkOpenRows{"link_open_reports",
                                 "SELECT count(*) FROM reports WHERE code = $1 AND closed IS NULL", 1};
constexpr Statement CountOnNewest{"count_on_newest_report",
                                  "UPDATE reports SET repeats = repeats + 1 WHERE id = "
                                  "(SELECT max(id) FROM reports WHERE code = $1 AND closed IS NULL)",
                                  1};
// The inner LIMIT ends the count at the cap: with a cap of 1000 and far more open reports, 1000
// rows are counted, which is enough to know that the cap is reached.
constexpr Statement AllOpenRows{
    "all_open_reports", "SELECT count(*) FROM (SELECT 1 FROM reports WHERE closed IS NULL LIMIT $1::bigint) AS o", 1};
// The operator's listing, read through a cursor so that it is never held
// whole; fixed text, one for each choice.
#define REPORTS_QUERY(WHERE)                                                                              \
  "DECLARE report_listing NO SCROLL CURSOR FOR SELECT " LISTING_COLUMNS                                  \
  ", r.reason, r.contact, extract(epoch FROM r.received)::bigint, r.closed IS NULL, r.repeats "          \
  "FROM reports r JOIN links l ON l.code = r.code LEFT JOIN blocks b ON b.code = l.code AND b.lifted IS NULL " \
  WHERE " ORDER BY r.id DESC"
constexpr const char* DeclareOpenReports = REPORTS_QUERY("WHERE r.closed IS NULL");
constexpr const char* DeclareAllReports = REPORTS_QUERY("");
// Each fetch moves the cursor on by at most 1000 rows; an empty batch marks the end.
constexpr const char* FetchReports = "FETCH 1000 FROM report_listing";
constexpr Statement ShowSql{"show_link", "SELECT " LISTING_COLUMNS LISTING_FROM "WHERE l.code = $1", 1};
// The links before the one whose code is parameter N (the last of the
// page before; '' for none), as a bound on the id that the backward scan
// of the id's index starts from. A code that is gone ends the listing.
#define PAGE_AFTER(N) \
  "l.id < (SELECT CASE WHEN $" N "::text = '' THEN 9223372036854775807 " \
  "ELSE coalesce((SELECT id FROM links WHERE code = $" N "::text), 0) END) "
// strpos looks for the plain text, so % and _ in a search are ordinary characters. The cursor of
// the page is parameter 4 here but 5 or 3 in the other paged statements, so the argument lists
// differ in order.
constexpr Statement FindSql{"find_links",
                            "SELECT " LISTING_COLUMNS LISTING_FROM
                            "WHERE (strpos(l.address, $1) > 0 OR strpos(l.address, $2) > 0) AND " PAGE_AFTER("4")
                            "ORDER BY l.id DESC LIMIT $3::bigint",
                            4};
// The host of each stored address, as the SQLite store reads it.
#define HOST_OF_ADDRESS "rtrim(substring(address from '^[^:]*://(\\[[^]]*\\]|[^:/?#]*)'), '.')"
// With $3 set, hosts below $1 match too. For example.com the last 12 characters are compared with
// .example.com: a.example.com matches, while badexample.com ends in dexample.com and does not. The
// leading dot is what keeps such neighbours out; $2 is compared for equality alone.
constexpr Statement FindHostSql{
    "find_host_links",
    "WITH hosts(id, host) AS (SELECT id, " HOST_OF_ADDRESS " FROM links) "
    "SELECT " LISTING_COLUMNS LISTING_FROM "JOIN hosts h ON h.id = l.id "
    "WHERE (h.host = $1 OR h.host = $2 OR ($3 = '1' AND right(h.host, length($1) + 1) = '.' || $1)) "
    "AND " PAGE_AFTER("5") "ORDER BY l.id DESC LIMIT $4::bigint",
    5};
// Each count reads an index alone: links by their time, visits by day,
// and the small tables of reports and blocks.
constexpr Statement CountsSql{
    "overview_counts",
    "SELECT (SELECT count(*) FROM links WHERE created >= to_timestamp($1::bigint)), "
    "(SELECT count(*) FROM links WHERE created >= to_timestamp($2::bigint)), "
    "(SELECT coalesce(sum(LEAST(GREATEST(count, 0), " MAX_VISITS_PER_DAY_SQL ")), 0) FROM visits WHERE day = $3::date), "
    "(SELECT coalesce(sum(1 + repeats), 0) FROM reports WHERE closed IS NULL), "
    "(SELECT count(*) FROM blocks WHERE lifted IS NULL)",
    3};
// Ties are ordered by host, so the LIMIT cuts at the same place each time the counts are the same.
constexpr Statement TopHostsSql{"top_hosts_since",
                                "SELECT " HOST_OF_ADDRESS " AS host, count(*) AS n FROM links "
                                "WHERE created >= to_timestamp($1::bigint) GROUP BY host ORDER BY n DESC, host "
                                "LIMIT $2::bigint",
                                2};
constexpr Statement TopCreatorsSql{"top_creators_since",
                                   "SELECT creator, count(*) AS n FROM links WHERE creator <> '' "
                                   "AND created >= to_timestamp($1::bigint) GROUP BY creator "
                                   "ORDER BY n DESC, creator LIMIT $2::bigint",
                                   2};
// The columns stand in the same order as in REPORTS_QUERY, because ReadReport reads the rows of
// both.
constexpr Statement ReportsOfSql{
    "reports_of_link",
    "SELECT " LISTING_COLUMNS ", r.reason, r.contact, extract(epoch FROM r.received)::bigint, r.closed IS NULL, "
    "r.repeats FROM reports r JOIN links l ON l.code = r.code "
    "LEFT JOIN blocks b ON b.code = l.code AND b.lifted IS NULL WHERE r.code = $1 ORDER BY r.id DESC",
    1};
constexpr Statement RecentSql{"recent_links",
                              "SELECT " LISTING_COLUMNS LISTING_FROM "ORDER BY l.id DESC LIMIT $1::bigint", 1};
constexpr Statement CreatorOfSql{"creator_of", "SELECT coalesce(creator, 'none') FROM links WHERE code = $1", 1};
// Comparing with '' drops cleared marks, and links without a mark too, as NULL passes no
// comparison. Stating it beside the parameter also lets the planner use the partial index
// links_by_creator, whose condition it repeats.
constexpr Statement CountByCreatorSql{"count_by_creator",
                                      "SELECT count(*) FROM links WHERE creator <> '' AND creator = $1", 1};
constexpr Statement ByCreatorSql{"links_by_creator",
                                 "SELECT " LISTING_COLUMNS LISTING_FROM
                                 "WHERE l.creator <> '' AND l.creator = $1 AND " PAGE_AFTER("3")
                                 "ORDER BY l.id DESC LIMIT $2::bigint",
                                 3};
// Locked in one order, so that two operators blocking at once wait for
// each other rather than deadlock.
constexpr Statement CodesByCreatorSql{
    "codes_by_creator", "SELECT code FROM links WHERE creator <> '' AND creator = $1 ORDER BY id FOR SHARE", 1};
// Marks already cleared are skipped, so the count holds only the links changed by this run, and a
// repeat with the same time gives 0.
constexpr Statement ClearCreatorsSql{"clear_creators",
                                     "WITH cleared AS (UPDATE links SET creator = '' WHERE creator <> '' "
                                     "AND created < to_timestamp($1::bigint) RETURNING 1) SELECT count(*) FROM cleared",
                                     1};
constexpr Statement KeepSecretSql{"keep_creator_secret",
                                  "INSERT INTO creator_secret (secret) VALUES ($1) ON CONFLICT (only_row) DO NOTHING", 1};
constexpr Statement SecretSql{"creator_secret", "SELECT secret FROM creator_secret", 0};
constexpr Statement WasDeleted{"was_deleted", "SELECT 1 FROM deleted_codes WHERE code = $1", 1};
// Everything kept of the link goes; the code stays as a tombstone.
constexpr Statement DeleteLink{"delete_link", R"sql(
    WITH gone AS (DELETE FROM links WHERE code = $1 RETURNING code),
         visits_gone AS (DELETE FROM visits WHERE code = $1),
         blocks_gone AS (DELETE FROM blocks WHERE code = $1),
         reports_gone AS (DELETE FROM reports WHERE code = $1)
    INSERT INTO deleted_codes (code) SELECT code FROM gone ON CONFLICT DO NOTHING)sql",
                               1};
constexpr Statement DeletedCodesSql{"deleted_codes", "SELECT code FROM deleted_codes", 0};
// A link is active when it was made since the time or visited since the day; those under an active
// block are left out.
constexpr Statement ActiveSinceSql{
    "links_active_since",
    "SELECT l.code, l.address FROM links l WHERE (l.created >= to_timestamp($1::bigint) "
    "OR EXISTS (SELECT 1 FROM visits v WHERE v.code = l.code AND v.day >= $2::date)) "
    "AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.code = l.code AND b.lifted IS NULL) ORDER BY l.id",
    2};
// New connections are set up with this list and the methods ask for statements by name, so a
// statement added above has to be added here as well.
constexpr Statement Statements[] = {
    Generation, ActiveBlocksSql, LinkExists, BlockLink, CloseLinkReports, UnblockLink, Bump, AddReportSql,
    ForgetSenders, CountSender, LockLinkReports, LinkOpenRows, CountOnNewest, AllOpenRows, ShowSql, FindSql,
    RecentSql, CreatorOfSql, CountByCreatorSql, ByCreatorSql, CodesByCreatorSql, ClearCreatorsSql, KeepSecretSql,
    SecretSql, FindHostSql, WasDeleted, DeleteLink, DeletedCodesSql, ActiveSinceSql, CountsSql, TopHostsSql,
    TopCreatorsSql, ReportsOfSql};

// LISTING_COLUMNS fills positions 0 to 6. A column added there shifts what follows it, so this
// function and ReadReport have to change with it.
LinkListing ReadListing(const PostgresConnection::Row& row) {
  return LinkListing{row[0], row[1], row[2], TimeOfEpoch(row[3]), std::stoll(row[4]), row[5] == "t", row[6]};
}

// The report's own columns follow the listing's seven, at 7 to 11; the code at 0 serves both the
// report and the listing inside it.
AbuseReport ReadReport(const PostgresConnection::Row& row) {
  return AbuseReport{row[0], row[7], row[8], TimeOfEpoch(row[9]), row[10] == "t", ReadListing(row), std::stoll(row[11])};
}

std::vector<NameTally> ReadTallies(const std::vector<PostgresConnection::Row>& rows) {
  std::vector<NameTally> tallies;
  for (const auto& row : rows) tallies.push_back({row[0], std::stoll(row[1])});
  return tallies;
}

std::vector<LinkListing> ReadListings(const std::vector<PostgresConnection::Row>& rows) {
  std::vector<LinkListing> links;
  for (const auto& row : rows) links.push_back(ReadListing(row));
  return links;
}

}  // namespace

// The pool opens connections on demand, so constructing the store does not contact the server. The
// opener holds `this`, so the store must stay at its address while the pool lives.
PostgresTakedownStore::PostgresTakedownStore(const std::string& uri, size_t connections)
    : uri_(uri),
      printableUri_(PrintableConnectionUri(uri)),
      pool_([this] { return ConnectPrepared(uri_, printableUri_, Statements); }, connections, PoolWaitLimit) {}

std::int64_t PostgresTakedownStore::BlockGeneration() {
  const auto generation =
      pool_.Run([](PostgresConnection& connection) { return connection.RunPrepared(Generation.name, {}); });
  return generation ? std::stoll(*generation) : 0;
}

std::vector<ActiveBlock> PostgresTakedownStore::ActiveBlocks() {
  const auto rows =
      pool_.Run([](PostgresConnection& connection) { return connection.RunPreparedRows(ActiveBlocksSql.name, {}); });
  std::vector<ActiveBlock> blocks;
  for (const auto& row : rows) blocks.push_back({row[0], row[1], row[2]});
  return blocks;
}

// Both callbacks run inside the transaction: codesOf names the codes, then `change` is applied to
// each and says whether it altered anything. Existence is checked for the whole list first, so
// with A and C known and B not, B is reported and A and C stay as they were. A code given twice
// for blocking can land in both lists: changed the first time, unchanged the second.
template <class Codes, class Change>
BlockChange PostgresTakedownStore::ChangeBlocks(const Codes& codesOf, const Change& change) {
  return pool_.Run([&](PostgresConnection& connection) {
    // Declared inside the function that Run may call again, so a second run does not add to the
    // lists of the first.
    BlockChange result;
    // With one code unknown nothing is changed, so the transaction has
    // only read when it commits.
    InTransaction(connection, "BEGIN", [&] {
      const std::vector<std::string> codes = codesOf(connection);
      for (const std::string& code : codes) {
        if (!connection.RunPrepared(LinkExists.name, {code})) result.unknown.push_back(code);
      }
      if (!result.unknown.empty()) return;
      for (const std::string& code : codes) {
        (change(connection, code, result) ? result.changed : result.unchanged).push_back(code);
      }
      // Raised in the same transaction as the blocks, so whoever reads the new number can read the
      // changes behind it. When nothing changed the number stays, and its readers have no cause to
      // load the blocks again.
      if (!result.changed.empty()) connection.RunPrepared(Bump.name, {});
    });
    return result;
  });
}

BlockChange PostgresTakedownStore::Block(const std::vector<std::string>& codes, const std::string& reason) {
  return BlockCodes([&codes](PostgresConnection&) { return codes; }, reason);
}

// Open reports are closed even when the link was blocked already, so a repeated block still
// settles reports that came in between. The reason of a block still active is kept, because
// BlockLink then updates nothing.
template <class Codes>
BlockChange PostgresTakedownStore::BlockCodes(const Codes& codesOf, const std::string& reason) {
  return ChangeBlocks(codesOf, [&reason](PostgresConnection& connection, const std::string& code, BlockChange& result) {
    const bool changed = connection.RunPrepared(BlockLink.name, {code, reason}).has_value();
    result.reportsClosed += std::stoll(connection.RunPrepared(CloseLinkReports.name, {code}).value_or("0"));
    return changed;
  });
}

BlockChange PostgresTakedownStore::Unblock(const std::vector<std::string>& codes) {
  // Lifting a block leaves reports alone, so reportsClosed is not touched.
  return ChangeBlocks([&codes](PostgresConnection&) { return codes; },
                      [](PostgresConnection& connection, const std::string& code, BlockChange&) {
    return connection.RunPrepared(UnblockLink.name, {code}).has_value();
  });
}

// The checks run from the sender to the link to the whole table, and the first limit reached
// decides the outcome. Each early return leaves the transaction body normally, so what was written
// before it, such as the sender's count, is kept with a refused report too.
ReportReceipt PostgresTakedownStore::AddReport(const NewReport& report, const ReportLimits& limits) {
  return pool_.Run([&](PostgresConnection& connection) {
    ReportReceipt receipt;
    InTransaction(connection, "BEGIN", [&] {
      connection.RunPrepared(ForgetSenders.name, {});
      const auto sender = connection.RunPreparedRows(CountSender.name, {report.sender});
      // The count includes this report: with a limit of 5 the fifth passes and the sixth is
      // refused. Refused reports go on counting, but `since` stays put, so they do not lengthen
      // the sender's hour.
      if (!sender.empty() && std::stoll(sender[0][0]) > limits.perSenderHourly) {
        receipt.outcome = ReportReceipt::Outcome::SenderLimited;
        receipt.retryAfterSeconds = std::max<std::int64_t>(1, std::stoll(sender[0][1]));
        return;
      }
      // Has to come before the count. Under PostgreSQL's default isolation the next statement
      // takes its snapshot once the lock is granted, so it sees the row of the report it waited
      // for.
      connection.RunPrepared(LockLinkReports.name, {report.code});
      if (std::stoll(connection.RunPrepared(LinkOpenRows.name, {report.code}).value_or("0")) >= limits.openPerLink) {
        // With room for 3 open rows, the fourth report adds no row but raises the newest one's
        // repeats to 1; its reason and contact are not stored.
        connection.RunPrepared(CountOnNewest.name, {report.code});
        receipt.outcome = ReportReceipt::Outcome::Counted;
        return;
      }
      // A cap of 0 or less means no cap over all links.
      if (limits.openInAll > 0) {
        const std::string cap = std::to_string(limits.openInAll);
        if (std::stoll(connection.RunPrepared(AllOpenRows.name, {cap}).value_or("0")) >= limits.openInAll) {
          receipt.outcome = ReportReceipt::Outcome::Full;
          return;
        }
      }
      connection.RunPrepared(AddReportSql.name, {report.code, report.reason, report.contact});
      receipt.outcome = ReportReceipt::Outcome::Stored;
    });
    return receipt;
  });
}

// The cursor exists only within its transaction, and the isolation level gives all batches one
// snapshot, so reports added meanwhile do not appear. `each` runs while the connection is on loan,
// so a slow callback keeps it from other threads.
void PostgresTakedownStore::ForEachReport(bool all, const std::function<void(const AbuseReport&)>& each) {
  pool_.Run([&](PostgresConnection& connection) {
    InTransaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
      connection.Execute(all ? DeclareAllReports : DeclareOpenReports);
      for (;;) {
        const auto rows = connection.QueryRows(FetchReports);
        if (rows.empty()) break;
        for (const auto& row : rows) each(ReadReport(row));
      }
    });
    return true;
  });
}

std::optional<LinkListing> PostgresTakedownStore::Show(const std::string& code) {
  auto links = ReadListings(
      pool_.Run([&](PostgresConnection& connection) { return connection.RunPreparedRows(ShowSql.name, {code}); }));
  if (links.empty()) return std::nullopt;
  return std::move(links.front());
}

std::vector<LinkListing> PostgresTakedownStore::Find(const std::vector<std::string>& texts,
                                                     const ListingPage& page) {
  // Without this, front and back would be called on an empty vector, which is undefined. The
  // statement takes two texts: a single one fills both places, and of more than two only the first
  // and last are searched.
  if (texts.empty()) return {};
  const std::string count = std::to_string(page.limit);
  return ReadListings(pool_.Run([&](PostgresConnection& connection) {
    return connection.RunPreparedRows(FindSql.name, {texts.front(), texts.back(), count, page.after});
  }));
}

std::vector<LinkListing> PostgresTakedownStore::FindHost(const std::vector<std::string>& hosts, bool under,
                                                         const ListingPage& page) {
  if (hosts.empty()) return {};
  const std::string count = std::to_string(page.limit);
  return ReadListings(pool_.Run([&](PostgresConnection& connection) {
    // `under` widens the match for the first host alone; the last one has to be equal.
    return connection.RunPreparedRows(FindHostSql.name,
                                      {hosts.front(), hosts.back(), under ? "1" : "0", count, page.after});
  }));
}

std::vector<LinkListing> PostgresTakedownStore::Recent(std::size_t count) {
  const std::string limit = std::to_string(count);
  return ReadListings(
      pool_.Run([&](PostgresConnection& connection) { return connection.RunPreparedRows(RecentSql.name, {limit}); }));
}

std::optional<CreatorMark> PostgresTakedownStore::CreatorOf(const std::string& code) {
  const auto creator =
      pool_.Run([&](PostgresConnection& connection) { return connection.RunPrepared(CreatorOfSql.name, {code}); });
  if (!creator) return std::nullopt;
  // CreatorOfSql turns NULL into this word, so three answers stay apart: no row for an unknown
  // code, the word for a link without a mark, and empty text for a mark that was cleared.
  if (*creator == "none") return CreatorMark{};
  if (creator->empty()) return CreatorMark{CreatorMark::State::Cleared, ""};
  return CreatorMark{CreatorMark::State::Kept, *creator};
}

std::int64_t PostgresTakedownStore::CountByCreator(const std::string& mark) {
  return std::stoll(pool_.Run([&](PostgresConnection& connection) {
                      return connection.RunPrepared(CountByCreatorSql.name, {mark});
                    }).value_or("0"));
}

// Pages run from the newest link down. With ids 9, 7 and 4 and a limit of 2, an empty `after`
// gives 9 and 7; passing the code of 7 then gives 4.
std::vector<LinkListing> PostgresTakedownStore::ByCreator(const std::string& mark, const ListingPage& page) {
  const std::string count = std::to_string(page.limit);
  return ReadListings(pool_.Run([&](PostgresConnection& connection) {
    return connection.RunPreparedRows(ByCreatorSql.name, {mark, count, page.after});
  }));
}

// The codes are read in the transaction that blocks them, and FOR SHARE keeps those links from
// being deleted until it ends. A mark without links gives an empty change and leaves the
// generation alone.
BlockChange PostgresTakedownStore::BlockByCreator(const std::string& mark, const std::string& reason) {
  return BlockCodes(
      [&mark](PostgresConnection& connection) {
        std::vector<std::string> codes;
        for (const auto& row : connection.RunPreparedRows(CodesByCreatorSql.name, {mark})) codes.push_back(row[0]);
        return codes;
      },
      reason);
}

std::int64_t PostgresTakedownStore::ClearCreatorMarks(std::chrono::sys_seconds before) {
  const std::string seconds = EpochText(before);
  return std::stoll(pool_.Run([&](PostgresConnection& connection) {
                      return connection.RunPrepared(ClearCreatorsSql.name, {seconds});
                    }).value_or("0"));
}

// Inserts first and reads afterwards, so relays that start together end with one secret: the first
// insert wins, the other proposals are ignored, and each caller gets what the table holds. The
// caller must use the returned value, not its proposal.
std::string PostgresTakedownStore::CreatorSecret(const std::string& proposed) {
  return pool_.Run([&](PostgresConnection& connection) {
    connection.RunPrepared(KeepSecretSql.name, {proposed});
    return connection.RunPrepared(SecretSql.name, {}).value_or(proposed);
  });
}

// Sorts every code before it deletes any, so one unknown code stops the whole call. With A
// present, B deleted earlier and C unknown, just C is reported; without C, A is deleted and B is
// listed as deleted before.
DeleteChange PostgresTakedownStore::Delete(const std::vector<std::string>& codes) {
  return pool_.Run([&](PostgresConnection& connection) {
    DeleteChange result;
    InTransaction(connection, "BEGIN", [&] {
      for (const std::string& code : codes) {
        if (connection.RunPrepared(LinkExists.name, {code})) {
          result.deleted.push_back(code);
        } else {
          (connection.RunPrepared(WasDeleted.name, {code}) ? result.deletedBefore : result.unknown).push_back(code);
        }
      }
      if (!result.unknown.empty()) {
        // Nothing was deleted, so the lists filled so far must not claim otherwise.
        result.deleted.clear();
        result.deletedBefore.clear();
        return;
      }
      // The parts of the statement's WITH all run, though only the first is read from. A code
      // given twice is listed twice, and its second delete finds nothing.
      for (const std::string& code : result.deleted) connection.RunPrepared(DeleteLink.name, {code});
      if (!result.deleted.empty()) connection.RunPrepared(Bump.name, {});
    });
    return result;
  });
}

std::vector<std::string> PostgresTakedownStore::DeletedCodes() {
  std::vector<std::string> codes;
  for (const auto& row :
       pool_.Run([](PostgresConnection& connection) { return connection.RunPreparedRows(DeletedCodesSql.name, {}); })) {
    codes.push_back(row[0]);
  }
  return codes;
}

// The two arguments express one moment in two forms: creation is compared by the second, visits by
// the day, as visits are stored per day.
std::vector<LinkAddress> PostgresTakedownStore::LinksActiveSince(std::chrono::sys_seconds since,
                                                                 const std::string& sinceDay) {
  const std::string seconds = EpochText(since);
  std::vector<LinkAddress> links;
  for (const auto& row : pool_.Run([&](PostgresConnection& connection) {
         return connection.RunPreparedRows(ActiveSinceSql.name, {seconds, sinceDay});
       })) {
    links.push_back({row[0], row[1]});
  }
  return links;
}

// Gives closed reports along with open ones, newest first.
std::vector<AbuseReport> PostgresTakedownStore::ReportsOf(const std::string& code) {
  std::vector<AbuseReport> reports;
  for (const auto& row : pool_.Run([&](PostgresConnection& connection) {
         return connection.RunPreparedRows(ReportsOfSql.name, {code});
       })) {
    reports.push_back(ReadReport(row));
  }
  return reports;
}

// Reports do not affect which links are blocked, so the generation is not raised. A code without
// open reports, or an unknown one, adds 0.
std::int64_t PostgresTakedownStore::CloseReports(const std::vector<std::string>& codes) {
  return pool_.Run([&](PostgresConnection& connection) {
    std::int64_t closed = 0;
    InTransaction(connection, "BEGIN", [&] {
      for (const std::string& code : codes) {
        closed += std::stoll(connection.RunPrepared(CloseLinkReports.name, {code}).value_or("0"));
      }
    });
    return closed;
  });
}

// One statement fetches the five numbers, so they come from one snapshot and fit together.
TakedownCounts PostgresTakedownStore::Counts(std::chrono::sys_seconds dayStart, std::chrono::sys_seconds hourStart,
                                             const std::string& day) {
  const auto rows = pool_.Run([&](PostgresConnection& connection) {
    return connection.RunPreparedRows(CountsSql.name, {EpochText(dayStart), EpochText(hourStart), day});
  });
  if (rows.empty()) return {};
  const auto& row = rows.front();
  // The order follows CountsSql: links since the day's start, links since the hour's, visits of
  // the day, open reports with repeats, active blocks. The fields are filled by position, so a
  // swap would go unnoticed by the compiler.
  return {std::stoll(row[0]), std::stoll(row[1]), std::stoll(row[2]), std::stoll(row[3]), std::stoll(row[4])};
}

std::vector<NameTally> PostgresTakedownStore::TopHostsSince(std::chrono::sys_seconds since, std::size_t limit) {
  return ReadTallies(pool_.Run([&](PostgresConnection& connection) {
    return connection.RunPreparedRows(TopHostsSql.name, {EpochText(since), std::to_string(limit)});
  }));
}

// Links whose mark was cleared or never kept are not tallied, so the counts may add up to less
// than the links made in that time.
std::vector<NameTally> PostgresTakedownStore::TopCreatorsSince(std::chrono::sys_seconds since, std::size_t limit) {
  return ReadTallies(pool_.Run([&](PostgresConnection& connection) {
    return connection.RunPreparedRows(TopCreatorsSql.name, {EpochText(since), std::to_string(limit)});
  }));
}
