/*
 * Lays out one zeroed entry per chart day, then adds stored visits by their distance from the
 * first day; days outside the chart are dropped.
 */
#include "service/link_details.h"

std::vector<DailyVisits> LastDays(const LinkVisits& visits, std::chrono::sys_days today) {
  std::vector<DailyVisits> days;
  days.reserve(ChartDays);
  for (std::chrono::sys_days day = FirstChartDay(today); day <= today; day += std::chrono::days(1)) {
    days.push_back({day, 0});
  }
  for (const DailyVisits& stored : visits.daily) {
    const auto index = (stored.day - FirstChartDay(today)).count();
    if (index >= 0 && index < ChartDays) days[static_cast<size_t>(index)].visits += stored.visits;
  }
  return days;
}
