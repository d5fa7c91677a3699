/*
 * Converts between UTC times and fixed-width text. Formatting goes through one helper that splits
 * a time into date and clock. Parsing checks length and separators first, then reads the digits
 * between them and checks ranges, giving nothing on any failure.
 */
#include "core/utc_time.h"

#include <charconv>
#include <cstdio>

namespace {

// Passes six values whatever the format; one that names only the first three leaves the rest
// unused, as printf allows. A format must take an int, two unsigned and three ints, in that order.
std::string FormatTime(std::chrono::sys_seconds time, const char* format) {
  // Rounds down, so a time before 1970 keeps a clock part that is not negative: one second before
  // the epoch is 1969-12-31 23:59:59.
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  char text[40];
  std::snprintf(text, sizeof text, format, static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return text;
}

// The number of exactly `digits` decimal digits at the start of `text`.
std::optional<int> ReadNumber(std::string_view text, size_t digits) {
  if (text.size() < digits) return std::nullopt;
  int value = 0;
  const char* end = text.data() + digits;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts a minus sign, so "-1" would otherwise pass as two digits; comparing `stop`
  // with `end` refuses "1x".
  if (error != std::errc() || stop != end || text.front() == '-' || text.front() == '+') return std::nullopt;
  return value;
}

}  // namespace

std::string FormatDay(std::chrono::sys_days day) {
  return FormatTime(std::chrono::sys_seconds(day), "%04d-%02u-%02u");
}

std::optional<std::chrono::sys_days> ParseDay(std::string_view text) {
  // The length test comes first and keeps the fixed indexes below in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = ReadNumber(text, 4);
  const auto month = ReadNumber(text.substr(5), 2);
  const auto day = ReadNumber(text.substr(8), 2);
  if (!year || !month || !day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Refuses days the calendar lacks, such as 2023-02-29, whose digits read well.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

std::string FormatIsoTime(std::chrono::sys_seconds time) { return FormatTime(time, "%04d-%02u-%02uT%02d:%02d:%02dZ"); }

std::string FormatDayTime(std::chrono::sys_seconds time) { return FormatTime(time, "%04d-%02u-%02u %02d:%02d:%02d"); }

std::string FormatIsoTimeMilliseconds(std::chrono::system_clock::time_point time) {
  const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(milliseconds);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>((milliseconds - seconds).count()));
  std::string text = FormatIsoTime(seconds);
  // Drops the Z, since the fraction brings its own: "05Z" and ".042Z" join as "05.042Z".
  text.pop_back();
  return text + fraction;
}

std::optional<std::chrono::sys_seconds> ParseIsoTime(std::string_view text) {
  if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto day = ParseDay(text.substr(0, 10));
  const auto hours = ReadNumber(text.substr(11), 2);
  const auto minutes = ReadNumber(text.substr(14), 2);
  const auto seconds = ReadNumber(text.substr(17), 2);
  // Second 60 is refused, so a leap second does not parse.
  if (!day || !hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
  return std::chrono::sys_seconds(*day) + std::chrono::hours(*hours) + std::chrono::minutes(*minutes) +
         std::chrono::seconds(*seconds);
}
