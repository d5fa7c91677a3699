/*
 * Converts between UTC instants and text on a clock at a fixed offset. Formatting adds the offset
 * to the instant and prints the sum with the UTC formatters; parsing reads the digits as if they
 * were UTC and then subtracts the offset. FormatZoneOffset and ParseZoneOffset handle the zone
 * part for both directions.
 */
#include "core/zone_time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/ascii_text.h"
#include "core/utc_time.h"

std::string FormatZoneOffset(std::chrono::minutes offset) {
  // Clamping keeps the hours at two digits. The sign is taken from the total and not from the
  // hours: -30 minutes has 0 hours and must still print "-00:30".
  const int total = static_cast<int>(std::clamp(offset, -MaxZoneOffset, MaxZoneOffset).count());
  const int minutes = std::abs(total);
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", total < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::optional<std::chrono::minutes> ParseZoneOffset(std::string_view text) {
  // The size test comes first, so the fixed indexes below are in range.
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  for (const int i : {1, 2, 4, 5}) {
    if (!IsAsciiDigit(text[i])) return std::nullopt;
  }
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
  if (minutes >= 60) return std::nullopt;
  const std::chrono::minutes offset{hours * 60 + minutes};
  // Compared before the sign is applied, so one test bounds both directions: "+14:30" and "-14:30"
  // both give 870 minutes, over 840, and are refused.
  if (offset > MaxZoneOffset) return std::nullopt;
  return text[0] == '-' ? -offset : offset;
}

std::string ZoneName(std::chrono::minutes offset) {
  if (offset == ChinaStandardTime) return "北京时间 UTC+08:00";
  if (offset == std::chrono::minutes(0)) return "UTC";
  return "UTC" + FormatZoneOffset(offset);
}

std::string FormatZoneTime(std::chrono::sys_seconds time, std::chrono::minutes offset) {
  return FormatDayTime(time + offset) + " " + ZoneName(offset);
}

std::string FormatIsoZoneTime(std::chrono::sys_seconds time, std::chrono::minutes offset) {
  if (offset == std::chrono::minutes(0)) return FormatIsoTime(time);
  std::string text = FormatIsoTime(time + offset);
  // Drops the "Z" that FormatIsoTime ends with, since the shifted time is no longer UTC; the
  // numeric offset takes its place.
  text.pop_back();
  return text + FormatZoneOffset(offset);
}

namespace {

// The two digits at `at` of `text`, or nothing.
std::optional<int> TwoDigits(std::string_view text, size_t at) {
  if (text.size() < at + 2 || !IsAsciiDigit(text[at]) || !IsAsciiDigit(text[at + 1])) return std::nullopt;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseTimeAtOffset(std::string_view text, std::chrono::minutes offset) {
  const auto day = ParseDay(text.substr(0, 10));
  // Must come before substr(10), which throws on a text shorter than ten bytes; ParseDay has to
  // refuse those.
  if (!day) return std::nullopt;
  std::chrono::sys_seconds local{*day};
  std::string_view rest = text.substr(10);
  if (!rest.empty() && (rest[0] == 'T' || rest[0] == ' ')) {
    const auto hours = TwoDigits(rest, 1);
    const auto minutes = TwoDigits(rest, 4);
    // Minutes found at 4 prove that `rest` has at least six bytes, so reading rest[3] and removing
    // six are in range.
    if (!hours || !minutes || rest[3] != ':' || *hours > 23 || *minutes > 59) return std::nullopt;
    local += std::chrono::hours(*hours) + std::chrono::minutes(*minutes);
    rest.remove_prefix(6);
    if (!rest.empty() && rest[0] == ':') {
      const auto seconds = TwoDigits(rest, 1);
      if (!seconds || *seconds > 59) return std::nullopt;
      local += std::chrono::seconds(*seconds);
      rest.remove_prefix(3);
      if (!rest.empty() && rest[0] == '.') {
        // Counts the digits after the point: ".250Z" gives 3 and leaves "Z", while a point without
        // digits is refused.
        const size_t digits = std::find_if(rest.begin() + 1, rest.end(), [](char c) { return !IsAsciiDigit(c); }) -
                              rest.begin() - 1;
        if (digits == 0) return std::nullopt;
        rest.remove_prefix(1 + digits);
      }
    }
  }
  if (rest == "Z") return local;
  // With an offset of +08:00, "2024-05-01 08:00" is 00:00 UTC. A zone in the text wins over
  // `offset`: "2024-05-01T08:00-05:00" is 13:00 UTC.
  if (rest.empty()) return local - offset;
  const auto zone = ParseZoneOffset(rest);
  if (!zone) return std::nullopt;
  return local - *zone;
}
