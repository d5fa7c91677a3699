#include "core/zone_time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/ascii_text.h"
#include "core/utc_time.h"

std::string FormatZoneOffset(std::chrono::minutes offset) {
  const int total = static_cast<int>(std::clamp(offset, -MaxZoneOffset, MaxZoneOffset).count());
  const int minutes = std::abs(total);
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", total < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::optional<std::chrono::minutes> ParseZoneOffset(std::string_view text) {
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  for (const int i : {1, 2, 4, 5}) {
    if (!IsAsciiDigit(text[i])) return std::nullopt;
  }
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
  if (minutes >= 60) return std::nullopt;
  const std::chrono::minutes offset{hours * 60 + minutes};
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
  text.pop_back();
  return text + FormatZoneOffset(offset);
}
