// Times as the engines' statements take and give them: whole seconds since
// the epoch, as text.
#pragma once

#include <chrono>
#include <optional>
#include <string>

inline std::string EpochText(std::chrono::sys_seconds time) {
  return std::to_string(time.time_since_epoch().count());
}

// "" for none.
inline std::string EpochText(const std::optional<std::chrono::sys_seconds>& time) {
  return time ? EpochText(*time) : std::string();
}

inline std::chrono::sys_seconds TimeOfEpoch(const std::string& text) {
  return std::chrono::sys_seconds(std::chrono::seconds(std::stoll(text)));
}

// None for "".
inline std::optional<std::chrono::sys_seconds> TimeOfEpochText(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return TimeOfEpoch(text);
}
