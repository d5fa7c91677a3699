// What the info page and GET /api/links/<code> show of one link.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "storage/link_end.h"
#include "storage/visit_store.h"

// The chart and the JSON cover this many days, ending today.
inline constexpr int ChartDays = 30;

struct LinkDetails {
  std::string code;
  std::string type;
  std::string address;    // as stored
  std::string shortLink;  // the public base and the code
  std::chrono::sys_seconds created;
  // As VisitFlusher::ReadVisits answers from FirstChartDay(today) on.
  LinkVisits visits;
  std::chrono::sys_days today;
  // Why the link is not served, when it is blocked: its address is
  // shown to nobody then.
  std::optional<std::string> blockReason = std::nullopt;
  // When it stops leading to its address, how far it has come, and
  // whether and why it has ended by now.
  LinkEnd end = {};
  EndProgress progress = {};
  Ending ending = {};
};

inline std::chrono::sys_days FirstChartDay(std::chrono::sys_days today) {
  return today - std::chrono::days(ChartDays - 1);
}

// Every one of the ChartDays days ending `today`, oldest first, with 0 for
// a day without visits.
std::vector<DailyVisits> LastDays(const LinkVisits& visits, std::chrono::sys_days today);
