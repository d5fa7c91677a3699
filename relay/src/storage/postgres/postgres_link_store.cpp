#include "storage/postgres/postgres_link_store.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_reads.h"

namespace {

using Statement = PostgresStatement;
using Lists = PostgresStatement::Parameters;

constexpr Statement FindCode{"find_code", "SELECT code FROM links WHERE type = $1 AND address = $2 AND shared",
                             2};
// One link alone, as a lone insert's group is: without a conflict target,
// a taken code, a taken pair and a taken name all make it do nothing. A
// code that differs only in case from a stored one is taken when either is
// named: the check sees committed rows, and of names racing, the unique
// index on their folded form lets one in.
constexpr Statement InsertLink{"insert_link", R"sql(
    INSERT INTO links (code, type, address, creator, named, shared, expires, max_visits)
    SELECT $1, $2, $3, nullif($4, ''), $5::text::boolean, $6::text::boolean, to_timestamp(nullif($7, '')::bigint),
           nullif($8, '')::integer
    WHERE NOT EXISTS (SELECT 1 FROM links WHERE lower(code) = lower($1) AND ($5::text::boolean OR named))
    ON CONFLICT DO NOTHING RETURNING id)sql",
                               8};
// The count that ends a link is the row's: of relays racing for its last
// visit, the update of one waits for the other's commit and finds the
// limit reached. The select reads the row as it stood before the update;
// a link without a limit takes no write, only the clock's word.
constexpr Statement VisitEndingRow{"visit_ending", R"sql(
    WITH visit AS (
      UPDATE links SET end_visits = end_visits + 1,
                       visits_used_up = CASE WHEN end_visits + 1 >= max_visits THEN now() ELSE visits_used_up END
      WHERE code = $1 AND $2::text::boolean AND end_visits < max_visits AND (expires IS NULL OR expires > now())
      RETURNING 1)
    SELECT address,
           CASE WHEN $2::text::boolean AND max_visits IS NOT NULL THEN EXISTS (SELECT 1 FROM visit)
                ELSE coalesce(end_visits < max_visits, true) AND coalesce(expires > now(), true) END
    FROM links WHERE code = $1)sql",
                                   2};
// A whole batch, or a group of single inserts, in one statement, so in one
// transaction. Without a conflict target, a taken code and a taken pair
// both make a row do nothing; a row inserted by another process that has
// not committed yet is waited for, so the pair looked up afterwards is the
// committed winner. Its rows go in by pair, so that batches racing for
// the same pairs wait for each other in one order and cannot deadlock; of
// repeats of a pair the first one sent is inserted.
constexpr Statement InsertLinks{"insert_links", R"sql(
    INSERT INTO links (code, type, address, creator, named, shared, expires, max_visits)
    SELECT code, type, address, nullif(creator, ''), named::boolean, shared::boolean,
           to_timestamp(nullif(expires, '')::bigint), nullif(max_visits, '')::integer
    FROM unnest($1, $2, $3, $4, $5, $6, $7, $8) WITH ORDINALITY
      AS batch (code, type, address, creator, named, shared, expires, max_visits, n)
    WHERE NOT EXISTS (
      SELECT 1 FROM links WHERE lower(links.code) = lower(batch.code) AND (batch.named::boolean OR links.named))
    ORDER BY type, address, n
    ON CONFLICT DO NOTHING
    RETURNING code, type, address)sql",
                                8, Lists::TextLists};
// The codes of the shared links of pairs of a batch, by the pair's place
// in the lists (from 1).
constexpr Statement FindCodes{"find_codes", R"sql(
    SELECT batch.n, links.code FROM unnest($1, $2) WITH ORDINALITY AS batch (type, address, n)
    JOIN links ON links.type = batch.type AND links.address = batch.address AND links.shared)sql",
                              2, Lists::TextLists};
constexpr Statement CountLinksSql{"count_links", "SELECT coalesce(max(id), 0) FROM links", 0};
constexpr Statement WriteProbe{"write_probe",
                               "INSERT INTO write_probe (written) VALUES (now()) "
                               "ON CONFLICT (only_row) DO UPDATE SET written = excluded.written RETURNING true",
                               0};
constexpr Statement Statements[] = {FindAddress, FindCode,      InsertLink, FindLinkRow,   FindTargetRow,
                                    VisitEndingRow, InsertLinks, FindCodes, CountLinksSql, WriteProbe};

using Triple = std::tuple<std::string_view, std::string_view, std::string_view>;

// Groups written at once, each on a connection of its own: most of the
// pool, the rest kept for the look-ups of redirects and pages.
size_t GroupWriters(size_t connections) { return std::max<size_t>(1, connections * 3 / 4); }

// A boolean as the statements read it: a text ("t" or "f"), cast there,
// since parameters go in binary and a boolean's binary form is another.
std::string_view Flag(bool value) { return value ? "t" : "f"; }

}  // namespace

PostgresLinkStore::PostgresLinkStore(const std::string& uri, size_t connections)
    : uri_(uri),
      printableUri_(PrintableConnectionUri(uri)),
      pool_([this] { return ConnectPrepared(uri_, printableUri_, Statements); }, connections, PoolWaitLimit),
      inserts_([this](const std::vector<const StoredLink*>& links) { return WriteLinks(links); },
               GroupWriters(connections)) {}

PostgresLinkStore::~PostgresLinkStore() = default;

template <class Query>
auto PostgresLinkStore::WithConnection(const Query& query) {
  return pool_.Run(query);
}

std::optional<std::string> PostgresLinkStore::FindAddressByCode(const std::string& code) {
  return WithConnection(
      [&](PostgresConnection& connection) { return connection.RunPrepared(FindAddress.name, {code}); });
}

std::optional<std::string> PostgresLinkStore::FindCodeByTypeAndAddress(const std::string& type,
                                                                       const std::string& address) {
  return WithConnection([&](PostgresConnection& connection) {
    return connection.RunPrepared(FindCode.name, {type, address});
  });
}

InsertResult PostgresLinkStore::Insert(const StoredLink& link) { return inserts_.Insert({&link, 1}).front(); }

std::vector<std::optional<std::string>> PostgresLinkStore::FindCodesByTypeAndAddresses(
    const std::string& type, const std::vector<std::string>& addresses) {
  std::vector<std::optional<std::string>> codes(addresses.size());
  if (addresses.empty()) return codes;
  const std::vector<std::string_view> types(addresses.size(), type);
  const std::vector<std::string_view> addressList(addresses.begin(), addresses.end());
  const auto rows = WithConnection([&](PostgresConnection& connection) {
    return connection.RunPreparedWithLists(FindCodes.name, {types, addressList});
  });
  for (const auto& row : rows) codes.at(std::stoul(row[0]) - 1) = row[1];
  return codes;
}

std::optional<LinkRecord> PostgresLinkStore::FindLink(const std::string& code) {
  return LinkOfRows(WithConnection(
      [&](PostgresConnection& connection) { return connection.RunPreparedRows(FindLinkRow.name, {code}); }));
}

std::optional<LinkStore::Target> PostgresLinkStore::FindTarget(const std::string& code) {
  return TargetOfRows(WithConnection(
      [&](PostgresConnection& connection) { return connection.RunPreparedRows(FindTargetRow.name, {code}); }));
}

EndingVisit PostgresLinkStore::VisitEnding(const std::string& code, bool count) {
  // On its own, so committed (and flushed) before the redirect is sent.
  const auto rows = WithConnection([&](PostgresConnection& connection) {
    return connection.RunPreparedRows(VisitEndingRow.name, {code, Flag(count)});
  });
  if (rows.empty()) return {};
  if (rows.front()[1] != "t") return {EndingVisit::Outcome::Ended, ""};
  return {EndingVisit::Outcome::Leads, rows.front()[0]};
}

std::vector<InsertResult> PostgresLinkStore::InsertBatch(const std::vector<StoredLink>& links) {
  if (links.empty()) return {};
  std::vector<const StoredLink*> pointers;
  pointers.reserve(links.size());
  for (const StoredLink& link : links) pointers.push_back(&link);
  return WriteLinks(pointers);
}

std::vector<InsertResult> PostgresLinkStore::WriteLinks(const std::vector<const StoredLink*>& links) {
  if (links.size() == 1) return {WriteLink(*links.front())};
  return WithConnection([&](PostgresConnection& connection) {
    std::vector<std::string_view> codes, types, addresses, creators, named, shared, expires, maxVisits;
    std::vector<std::string> endTexts;
    endTexts.reserve(2 * links.size());
    for (const StoredLink* link : links) {
      codes.push_back(link->code);
      types.push_back(link->type);
      addresses.push_back(link->address);
      creators.push_back(link->creator);
      named.push_back(Flag(link->named));
      shared.push_back(Flag(link->shared()));
      expires.push_back(endTexts.emplace_back(EpochText(link->end.expires)));
      maxVisits.push_back(endTexts.emplace_back(CountText(link->end.maxVisits)));
    }
    // The statement's commit is flushed before its rows come back.
    std::multiset<Triple> inserted;
    const auto rows =
        connection.RunPreparedWithLists(InsertLinks.name,
                                        {codes, types, addresses, creators, named, shared, expires, maxVisits});
    for (const auto& row : rows) inserted.emplace(row[0], row[1], row[2]);

    // A link is Inserted when a row like it came back: rows differ in
    // their codes, so only a link sent twice over finds its row taken
    // already, and is told its own code as the pair's.
    std::vector<InsertResult> results(links.size(), {InsertResult::Outcome::CodeTaken, ""});
    std::vector<size_t> notInserted;
    for (size_t i = 0; i < links.size(); ++i) {
      const auto row = inserted.find({links[i]->code, links[i]->type, links[i]->address});
      if (row != inserted.end()) {
        inserted.erase(row);
        results[i].outcome = InsertResult::Outcome::Inserted;
      } else if (links[i]->shared()) {
        notInserted.push_back(i);
      }
    }
    if (notInserted.empty()) return results;

    // As for one insert: a pair there now was the conflict, and a link
    // whose pair is not there lost its code (taken, or a deleted link's).
    std::vector<std::string_view> pairTypes, pairAddresses;
    for (size_t i : notInserted) {
      pairTypes.push_back(links[i]->type);
      pairAddresses.push_back(links[i]->address);
    }
    for (const auto& row : connection.RunPreparedWithLists(FindCodes.name, {pairTypes, pairAddresses})) {
      results[notInserted.at(std::stoul(row[0]) - 1)] = {InsertResult::Outcome::AddressTaken, row[1]};
    }
    return results;
  });
}

// The statement of the lists costs a lone insert more than one of its own.
InsertResult PostgresLinkStore::WriteLink(const StoredLink& link) {
  return WithConnection([&](PostgresConnection& connection) -> InsertResult {
    // The statement commits on its own (no BEGIN): its answer comes after
    // its commit.
    if (connection.RunPrepared(InsertLink.name, {link.code, link.type, link.address, link.creator, Flag(link.named),
                                                 Flag(link.shared()), EpochText(link.end.expires),
                                                 CountText(link.end.maxVisits)})) {
      return {InsertResult::Outcome::Inserted, ""};
    }
    if (!link.shared()) return {InsertResult::Outcome::CodeTaken, ""};
    // A pair that is there now was the conflict; without one, the code was
    // taken or is a deleted link's (a delete of the pair's link meanwhile
    // only costs another try with another code).
    if (auto code = connection.RunPrepared(FindCode.name, {link.type, link.address})) {
      return {InsertResult::Outcome::AddressTaken, std::move(*code)};
    }
    return {InsertResult::Outcome::CodeTaken, ""};
  });
}

std::uint64_t PostgresLinkStore::CountLinks() {
  const auto highest =
      WithConnection([](PostgresConnection& connection) { return connection.RunPrepared(CountLinksSql.name, {}); });
  return highest ? std::stoull(*highest) : 0;
}

void PostgresLinkStore::ProbeWrite() {
  WithConnection([](PostgresConnection& connection) { return connection.RunPrepared(WriteProbe.name, {}); });
}
