/*
 * Turns the text rows of the read statements into records by column position, so the order of
 * columns in each statement and the indexes here must change together. A lookup without a row
 * gives nothing.
 */
#include "storage/postgres/postgres_reads.h"

#include "core/saturating_sum.h"
#include "core/utc_time.h"
#include "storage/epoch_text.h"

std::optional<LinkRecord> LinkOfRows(const std::vector<PostgresConnection::Row>& rows) {
  if (rows.empty()) return std::nullopt;
  const PostgresConnection::Row& row = rows.front();
  return LinkRecord{row[0],
                    row[1],
                    row[2],
                    TimeOfEpoch(row[3]),
                    {TimeOfEpochText(row[4]), CountOfText(row[5])},
                    {static_cast<std::uint32_t>(std::stoul(row[6])), TimeOfEpochText(row[7])}};
}

std::optional<LinkStore::Target> TargetOfRows(const std::vector<PostgresConnection::Row>& rows) {
  if (rows.empty()) return std::nullopt;
  const PostgresConnection::Row& row = rows.front();
  return LinkStore::Target{row[0], {TimeOfEpochText(row[1]), CountOfText(row[2])}};
}

LinkVisits VisitsOfRows(const std::vector<PostgresConnection::Row>& rows, std::chrono::sys_days from) {
  LinkVisits visits;
  for (const auto& row : rows) {
    const auto day = ParseDay(row[0]);
    const std::int64_t count = BoundedDayVisits(std::stoll(row[1]));
    visits.total = SaturatingAdd(visits.total, count);
    // A day before `from` still counts in the total: 3 visits on Monday and 4 on Tuesday, read
    // from Tuesday on, give a total of 7 and one daily entry of 4.
    if (day && *day >= from) visits.daily.push_back({*day, count});
  }
  return visits;
}
