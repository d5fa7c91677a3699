#include "storage/postgres/postgres_reads.h"

#include "core/saturating_sum.h"
#include "core/utc_time.h"

std::optional<LinkRecord> LinkOfRows(const std::vector<PostgresConnection::Row>& rows) {
  if (rows.empty()) return std::nullopt;
  const PostgresConnection::Row& row = rows.front();
  return LinkRecord{row[0], row[1], row[2], std::chrono::sys_seconds(std::chrono::seconds(std::stoll(row[3])))};
}

LinkVisits VisitsOfRows(const std::vector<PostgresConnection::Row>& rows, std::chrono::sys_days from) {
  LinkVisits visits;
  for (const auto& row : rows) {
    const auto day = ParseDay(row[0]);
    const std::int64_t count = BoundedDayVisits(std::stoll(row[1]));
    visits.total = SaturatingAdd(visits.total, count);
    if (day && *day >= from) visits.daily.push_back({*day, count});
  }
  return visits;
}
