// Days and times in UTC, as visit counts are kept and pages show them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The UTC day that `time` falls on.
inline std::chrono::sys_days UtcDay(std::chrono::system_clock::time_point time) {
  return std::chrono::floor<std::chrono::days>(time);
}

// "YYYY-MM-DD".
std::string FormatDay(std::chrono::sys_days day);

// The day of a "YYYY-MM-DD" text, or nothing when it is not one.
std::optional<std::chrono::sys_days> ParseDay(std::string_view text);

// ISO 8601 in UTC to the second: "YYYY-MM-DDTHH:MM:SSZ".
std::string FormatIsoTime(std::chrono::sys_seconds time);

// The same for people, with no zone: "YYYY-MM-DD HH:MM:SS".
std::string FormatDayTime(std::chrono::sys_seconds time);

// ISO 8601 in UTC to the millisecond: "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string FormatIsoTimeMilliseconds(std::chrono::system_clock::time_point time);

// The time of a "YYYY-MM-DDTHH:MM:SSZ" text, or nothing when it is not one.
std::optional<std::chrono::sys_seconds> ParseIsoTime(std::string_view text);
