#include "storage/postgres/postgres_visit_store.h"

#include "core/utc_time.h"
#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_reads.h"
#include "storage/visit_tally.h"

namespace {

// Rows are written in order of code and day, whatever order the counts
// came in, so that relays flushing into the same rows at once wait for
// each other in one order and cannot deadlock; a (code, day) given twice
// is added up first, as one statement may change a row only once.
constexpr PostgresStatement AddCounts{"add_visits", R"sql(
    INSERT INTO visits (code, day, count)
    SELECT code, day::date, LEAST(sum(count::bigint), )sql" MAX_VISITS_PER_DAY_SQL R"sql()
      FROM unnest($1, $2, $3) AS counted (code, day, count)
    GROUP BY 1, 2 ORDER BY 1, 2
    ON CONFLICT (code, day) DO UPDATE
    SET count = LEAST(GREATEST(visits.count, 0), )sql" MAX_VISITS_PER_DAY_SQL R"sql( - excluded.count) + excluded.count)sql",
                                      3, PostgresStatement::Parameters::TextLists};
// The codes of a page of many links in one list, found through the
// visits' key.
constexpr PostgresStatement ReadManyDays{
    "read_many_visits", "SELECT code, to_char(day, 'YYYY-MM-DD'), count FROM visits WHERE code = ANY($1::text[])", 1,
    PostgresStatement::Parameters::TextLists};
constexpr PostgresStatement Statements[] = {AddCounts, ReadDays, ReadManyDays};

}  // namespace

PostgresVisitStore::PostgresVisitStore(const std::string& uri, size_t connections)
    : uri_(uri),
      printableUri_(PrintableConnectionUri(uri)),
      pool_([this] { return ConnectPrepared(uri_, printableUri_, Statements); }, connections, PoolWaitLimit) {}

PostgresVisitStore::~PostgresVisitStore() = default;

void PostgresVisitStore::AddVisits(const std::vector<VisitCount>& counts) {
  if (counts.empty()) return;
  std::vector<std::string> days, visits;
  for (const VisitCount& count : counts) {
    days.push_back(FormatDay(count.day));
    visits.push_back(std::to_string(BoundedDayVisits(count.visits)));
  }
  std::vector<std::string_view> codeList, dayList(days.begin(), days.end()), visitList(visits.begin(), visits.end());
  for (const VisitCount& count : counts) codeList.push_back(count.code);
  pool_.Run([&](PostgresConnection& connection) {
    return connection.RunPreparedWithLists(AddCounts.name, {codeList, dayList, visitList});
  });
}

LinkVisits PostgresVisitStore::ReadVisits(const std::string& code, std::chrono::sys_days from) {
  return VisitsOfRows(
      pool_.Run([&](PostgresConnection& connection) { return connection.RunPreparedRows(ReadDays.name, {code}); }),
      from);
}

std::vector<LinkVisits> PostgresVisitStore::ReadVisitsOfCodes(const std::vector<std::string>& codes,
                                                              std::chrono::sys_days from) {
  VisitTally tally(codes, from);
  if (codes.empty()) return tally.Take();
  const std::vector<std::string_view> list(codes.begin(), codes.end());
  const auto rows = pool_.Run(
      [&](PostgresConnection& connection) { return connection.RunPreparedWithLists(ReadManyDays.name, {list}); });
  for (const auto& row : rows) {
    if (const auto day = ParseDay(row[1])) tally.Add(row[0], *day, std::stoll(row[2]));
  }
  return tally.Take();
}
