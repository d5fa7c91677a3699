/*
 * Splits the engines' day text at its commas and keeps the items that parse whole, without failing
 * on the rest.
 */
#include "storage/visit_days_text.h"

#include <charconv>

#include "core/utc_time.h"

std::vector<DailyVisits> ParseVisitDays(const std::string& text) {
  std::vector<DailyVisits> days;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view item(text.data() + start, end - start);
    const size_t equals = item.find('=');
    std::int64_t count = 0;
    if (equals != std::string_view::npos) {
      const std::string_view number = item.substr(equals + 1);
      const auto day = ParseDay(item.substr(0, equals));
      // A count that overflows sets ec and one with trailing characters stops short of the end, so
      // both items are dropped, not clamped: "2024-05-01=3,2024-05-02=4x" gives one day.
      const auto parsed = std::from_chars(number.data(), number.data() + number.size(), count);
      if (day && parsed.ec == std::errc() && parsed.ptr == number.data() + number.size() && count > 0) {
        days.push_back({*day, BoundedDayVisits(count)});
      }
    }
    start = end + 1;
  }
  return days;
}
