/*
 * Moves links in bulk out of the database and into it, each with its daily visits, its open block
 * and its progress towards an end. The export turns cursor rows into ArchivedLink values by column
 * position. The import first inserts what it can, then looks up what is stored under the same
 * codes and pairs, and from both works out one result per link; visits and blocks are written only
 * for links that this batch inserted. Both run on the one connection on which the constructor
 * prepared the statements.
 */
#include "storage/postgres/postgres_link_archive.h"

#include <map>
#include <optional>
#include <set>

#include "core/utc_time.h"
#include "storage/epoch_text.h"
#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_connection.h"
#include "storage/visit_days_text.h"

namespace {

// A link's block unless lifted, from `blocks b`, as ReadBlock reads it.
#define BLOCK_COLUMNS "b.code IS NOT NULL, coalesce(extract(epoch FROM b.blocked)::bigint, 0), coalesce(b.reason, '')"

// ExportAll reads these columns by number, so a change of order here must be made there too. Block
// and creator each come with an IS NOT NULL flag, because coalesce makes a missing value look like
// an empty one. Visits arrive as one text, such as 2024-05-01=3,2024-05-02=7. A lifted block fails
// the join and is exported as none.
constexpr const char* DeclareSql = R"sql(
  DECLARE archive NO SCROLL CURSOR FOR
  SELECT l.code, l.type, l.address, extract(epoch FROM l.created)::bigint,
         (SELECT string_agg(v.day::text || '=' || v.count, ',' ORDER BY v.day) FROM visits AS v WHERE v.code = l.code),
         )sql" BLOCK_COLUMNS R"sql(, l.creator IS NOT NULL, coalesce(l.creator, ''), l.named,
         extract(epoch FROM l.expires)::bigint, l.max_visits, l.end_visits, extract(epoch FROM l.visits_used_up)::bigint
    FROM links AS l LEFT JOIN blocks AS b ON b.code = l.code AND b.lifted IS NULL ORDER BY l.id
)sql";
constexpr const char* FetchSql = "FETCH 5000 FROM archive";

// The insert works out `shared` itself: a link that is not named and has neither expiry nor visit
// limit is shared, while one with mv = '10' is not. The visit count is capped before the addition,
// so the sum cannot pass the maximum: with a maximum of 100, 90 stored and 30 added, LEAST(90, 70)
// + 30 gives 100.
const PostgresStatement Statements[] = {
    {"archive_insert",
     "INSERT INTO links (code, type, address, created, creator, named, shared, expires, max_visits, end_visits, "
     "visits_used_up) "
     "SELECT c, t, a, to_timestamp(s::bigint), CASE WHEN k = 'marked' THEN m END, n::boolean, "
     "NOT n::boolean AND e = '' AND mv = '', to_timestamp(nullif(e, '')::bigint), nullif(mv, '')::integer, "
     "ev::integer, to_timestamp(nullif(u, '')::bigint) "
     "FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[], "
     "$9::text[], $10::text[], $11::text[]) "
     "AS x(c, t, a, s, m, k, n, e, mv, ev, u) "
     // A name is taken by another case of any code, as in LinkStore::Insert.
     "WHERE NOT EXISTS (SELECT 1 FROM links WHERE lower(links.code) = lower(x.c) AND links.code <> x.c "
     "AND (n::boolean OR links.named)) "
     "ON CONFLICT DO NOTHING RETURNING code",
     11, PostgresStatement::Parameters::TextLists},
    {"archive_find_codes",
     "SELECT l.code, l.type, l.address, " BLOCK_COLUMNS " FROM links AS l "
     "LEFT JOIN blocks AS b ON b.code = l.code AND b.lifted IS NULL WHERE l.code = ANY($1::text[])",
     1, PostgresStatement::Parameters::TextLists},
    {"archive_find_pairs",
     "SELECT l.type, l.address, l.code FROM links AS l "
     "JOIN unnest($1::text[], $2::text[]) AS x(t, a) ON l.type = x.t AND l.address = x.a AND l.shared",
     2, PostgresStatement::Parameters::TextLists},
    {"archive_add_visits",
     "INSERT INTO visits (code, day, count) "
     "SELECT c, d::date, n::bigint FROM unnest($1::text[], $2::text[], $3::text[]) AS x(c, d, n) "
     "ON CONFLICT (code, day) DO UPDATE "
     "SET count = LEAST(GREATEST(visits.count, 0), " MAX_VISITS_PER_DAY_SQL " - excluded.count) + excluded.count",
     3, PostgresStatement::Parameters::TextLists},
    // A row left by a lifted block gives way to the imported one.
    {"archive_add_blocks",
     "INSERT INTO blocks (code, reason, blocked) "
     "SELECT c, r, to_timestamp(s::bigint) FROM unnest($1::text[], $2::text[], $3::text[]) AS x(c, r, s) "
     "ON CONFLICT (code) DO UPDATE SET reason = excluded.reason, blocked = excluded.blocked, lifted = NULL",
     3, PostgresStatement::Parameters::TextLists},
    // Relays poll this to learn of new blocks.
    {"archive_bump_generation", "UPDATE block_generation SET generation = generation + 1", 0},
};

// The block of `row` whose fields from `first` on are BLOCK_COLUMNS.
std::optional<ArchivedBlock> ReadBlock(const std::vector<std::string>& row, size_t first) {
  // The flag decides, since a missing block also yields the time 0 and an empty reason.
  if (row[first] != "t") return std::nullopt;
  return ArchivedBlock{TimeOfEpoch(row[first + 1]), row[first + 2]};
}

}  // namespace

PostgresLinkArchive::PostgresLinkArchive(const std::string& uri)
    : connection_(ConnectPrepared(uri, PrintableConnectionUri(uri), {})) {
  // PostgreSQL resolves table names when it prepares a statement, so this fails if the schema does
  // not exist yet.
  for (const PostgresStatement& statement : Statements) connection_->Prepare(statement);
}

// Defined here, where PostgresConnection is a complete type; the header only declares it, and
// unique_ptr needs the whole type to delete it.
PostgresLinkArchive::~PostgresLinkArchive() = default;

// `each` runs while the transaction is open, so a slow one holds the snapshot longer. It is handed
// a temporary and must copy what it wants to keep.
void PostgresLinkArchive::ExportAll(const std::function<void(const ArchivedLink&)>& each) {
  InTransaction(*connection_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    // A cursor declared without WITH HOLD lives only inside its transaction, and needs no CLOSE
    // because it goes when that ends.
    connection_->Execute(DeclareSql);
    for (;;) {
      // Each fetch goes on where the last one stopped, so at most 5000 rows are held at a time; an
      // empty one means the end.
      const auto rows = connection_->QueryRows(FetchSql);
      if (rows.empty()) break;
      for (const auto& row : rows) {
        each(ArchivedLink{row[0], row[1], row[2], TimeOfEpoch(row[3]),
                          ParseVisitDays(row[4]), ReadBlock(row, 5),
                          row[8] == "t" ? std::optional(row[9]) : std::nullopt, row[10] == "t",
                          LinkEnd{TimeOfEpochText(row[11]), CountOfText(row[12])},
                          EndProgress{static_cast<std::uint32_t>(std::stoul(row[13])), TimeOfEpochText(row[14])}});
      }
    }
  });
}

// Results stand at the index of their link. A link already stored is left as it is and gets no
// visits added, so importing the same archive again does not double the counts.
std::vector<ImportResult> PostgresLinkArchive::ImportBatch(const std::vector<ArchivedLink>& links) {
  // Identical is only a filler here: the loop below sets each entry.
  std::vector<ImportResult> results(links.size(), {ImportResult::Outcome::Identical, ""});
  if (links.empty()) return results;
  InTransaction(*connection_, "BEGIN", [&] {
    std::vector<std::string> created;
    created.reserve(links.size());
    std::vector<std::string_view> codes, types, addresses, times, marks, marked, named, expires, maxVisits,
        endVisits, usedUp;
    std::vector<std::string> endTexts;
    // The views pushed below point into these strings, so the vector must not grow past its
    // reserve, or they would dangle. Four texts per link make 12 places for 3 links; a fifth text
    // needs a larger factor.
    endTexts.reserve(4 * links.size());
    for (const ArchivedLink& link : links) {
      created.push_back(EpochText(link.created));
      codes.push_back(link.code);
      types.push_back(link.type);
      addresses.push_back(link.address);
      marks.push_back(link.creator ? std::string_view(*link.creator) : std::string_view());
      // Tells a link without a creator from one whose creator is empty, as both send an empty
      // mark.
      marked.push_back(link.creator ? "marked" : "none");
      named.push_back(link.named ? "t" : "f");
      expires.push_back(endTexts.emplace_back(EpochText(link.end.expires)));
      maxVisits.push_back(endTexts.emplace_back(CountText(link.end.maxVisits)));
      endVisits.push_back(endTexts.emplace_back(std::to_string(link.progress.visits)));
      usedUp.push_back(endTexts.emplace_back(EpochText(link.progress.visitsUsedUp)));
    }
    // Views are taken only now that `created` is complete and no longer moves its strings.
    for (const std::string& time : created) times.push_back(time);
    std::set<std::string> inserted;
    // The lists go in the order of $1 to $11 in archive_insert.
    for (const auto& row : connection_->RunPreparedWithLists(
             "archive_insert",
             {codes, types, addresses, times, marks, marked, named, expires, maxVisits, endVisits, usedUp})) {
      inserted.insert(row[0]);
    }
    // The links that went in are now found by code too, so one look-up
    // tells the others apart.
    struct Stored {
      std::string type;
      std::string address;
      std::optional<ArchivedBlock> block;
    };
    std::map<std::string, Stored> byCode;
    for (const auto& row : connection_->RunPreparedWithLists("archive_find_codes", {codes})) {
      byCode[row[0]] = {row[1], row[2], ReadBlock(row, 3)};
    }
    std::map<std::pair<std::string, std::string>, std::string> byPair;
    for (const auto& row : connection_->RunPreparedWithLists("archive_find_pairs", {types, addresses})) {
      byPair[{row[0], row[1]}] = row[2];
    }
    std::vector<std::string> visitDays, visitCounts;
    std::vector<std::string_view> visitCodes;
    std::vector<std::string> blockTimes;
    std::vector<std::string_view> blockCodes, blockReasons;
    for (size_t i = 0; i < links.size(); ++i) {
      const ArchivedLink& link = links[i];
      // Erasing lets one link claim each inserted row. Of two equal links without a block in a
      // batch, the first is Imported and the second falls through to the look-up by code, which
      // finds it Identical.
      if (inserted.erase(link.code) == 1) {
        results[i] = {ImportResult::Outcome::Imported, ""};
        for (const DailyVisits& day : link.visits) {
          visitCodes.push_back(link.code);
          visitDays.push_back(FormatDay(day.day));
          visitCounts.push_back(std::to_string(day.visits));
        }
        if (link.block) {
          blockCodes.push_back(link.code);
          blockReasons.push_back(link.block->reason);
          blockTimes.push_back(EpochText(link.block->at));
        }
        continue;
      }
      const auto stored = byCode.find(link.code);
      if (stored != byCode.end()) {
        // Only type, address and block are compared; another creator, visit count or end still
        // counts as Identical.
        if (stored->second.type != link.type || stored->second.address != link.address) {
          results[i] = {ImportResult::Outcome::CodeTaken, ""};
        } else {
          // Two absent blocks are equal, while a block on one side only differs. The stored block
          // stays either way.
          const bool sameBlock = stored->second.block == link.block;
          results[i] = {sameBlock ? ImportResult::Outcome::Identical : ImportResult::Outcome::BlockDiffers, ""};
        }
        continue;
      }
      // Neither its code nor its shared pair is there: another case of a
      // name has it, or the code is a deleted link's, which the trigger
      // keeps out.
      const bool shared = !link.named && !link.end.any();
      // Pairs were looked up for all links, so one that is not shared must skip the match: a named
      // link may point to an address that a shared link already has.
      const auto pair = !shared ? byPair.end() : byPair.find({link.type, link.address});
      results[i] = pair != byPair.end() ? ImportResult{ImportResult::Outcome::AddressTaken, pair->second}
                                        : ImportResult{ImportResult::Outcome::CodeTaken, ""};
    }
    if (!visitCodes.empty()) {
      // As with the times above, views are made once the texts are complete, since these vectors
      // grow without a reserve.
      const std::vector<std::string_view> days(visitDays.begin(), visitDays.end());
      const std::vector<std::string_view> counts(visitCounts.begin(), visitCounts.end());
      connection_->RunPreparedWithLists("archive_add_visits", {visitCodes, days, counts});
    }
    if (!blockCodes.empty()) {
      const std::vector<std::string_view> blockedAt(blockTimes.begin(), blockTimes.end());
      connection_->RunPreparedWithLists("archive_add_blocks", {blockCodes, blockReasons, blockedAt});
      // In the same transaction as the blocks, so a relay that sees the new generation can also
      // see them; one step serves the whole batch.
      connection_->RunPreparedRows("archive_bump_generation", {});
    }
  });
  return results;
}
