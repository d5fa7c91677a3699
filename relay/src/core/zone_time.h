// Times and days as the pages show them: in one fixed offset from UTC
// (China Standard Time unless the operator picks another), with the zone
// named, so that a reader never has to guess which clock a time is on.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// UTC+8, the clock of the relay's readers; China keeps no summer time.
inline constexpr std::chrono::minutes ChinaStandardTime{8 * 60};

// The widest offsets any place on Earth keeps.
inline constexpr std::chrono::minutes MaxZoneOffset{14 * 60};

// The day that `time` falls on at `offset` from UTC.
inline std::chrono::sys_days DayAtOffset(std::chrono::system_clock::time_point time, std::chrono::minutes offset) {
  return std::chrono::floor<std::chrono::days>(time + offset);
}

// "+08:00", "-05:30", "+00:00".
std::string FormatZoneOffset(std::chrono::minutes offset);

// The offset of a "±HH:MM" text (the sign required, minutes below 60, at
// most MaxZoneOffset either way), or nothing when it is not one.
std::optional<std::chrono::minutes> ParseZoneOffset(std::string_view text);

// The zone as a reader knows it: "北京时间 UTC+08:00" for China Standard
// Time, "UTC" for UTC itself, "UTC-05:00" for any other.
std::string ZoneName(std::chrono::minutes offset);

// "YYYY-MM-DD HH:MM:SS" on the clock of `offset`, then the zone's name.
std::string FormatZoneTime(std::chrono::sys_seconds time, std::chrono::minutes offset);

// ISO 8601 on the clock of `offset`: "YYYY-MM-DDTHH:MM:SS+08:00" ("Z" for
// UTC), for the datetime of a <time> element.
std::string FormatIsoZoneTime(std::chrono::sys_seconds time, std::chrono::minutes offset);

// The time of an ISO 8601 text as people write one: "YYYY-MM-DD", then
// optionally "T" or a space and "HH:MM" or "HH:MM:SS" (a fraction of a
// second after it is dropped), then optionally "Z" or "±HH:MM". A text
// without a zone is on the clock of `offset`, and a day alone is its
// first moment there. Nothing when it is not such a text.
std::optional<std::chrono::sys_seconds> ParseTimeAtOffset(std::string_view text, std::chrono::minutes offset);
