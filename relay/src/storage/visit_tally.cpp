/*
 * Adds up visit rows per code in a single pass. The constructor gives each distinct code the slot
 * of its first place, Add sums into that slot, and Take fills the repeated places and moves the
 * result out, so it comes last and once.
 */
#include "storage/visit_tally.h"

#include <algorithm>

#include "core/saturating_sum.h"

VisitTally::VisitTally(const std::vector<std::string>& codes, std::chrono::sys_days from)
    : from_(from), visits_(codes.size()) {
  firstIndex_.reserve(codes.size());
  // Codes a, b, a give firstOf_ 0, 1, 0.
  for (size_t i = 0; i < codes.size(); ++i) firstOf_.push_back(firstIndex_.try_emplace(codes[i], i).first->second);
}

void VisitTally::Add(std::string_view code, std::chrono::sys_days day, std::int64_t visits) {
  const auto found = firstIndex_.find(code);
  if (found == firstIndex_.end()) return;
  LinkVisits& link = visits_[found->second];
  const std::int64_t bounded = BoundedDayVisits(visits);
  link.total = SaturatingAdd(link.total, bounded);
  // The total already has this row; only the daily list starts at from_.
  if (day < from_) return;
  auto at = std::lower_bound(link.daily.begin(), link.daily.end(), day,
                             [](const DailyVisits& kept, std::chrono::sys_days wanted) { return kept.day < wanted; });
  if (at != link.daily.end() && at->day == day) {
    at->visits = SaturatingAdd(at->visits, bounded);
  } else {
    link.daily.insert(at, {day, bounded});
  }
}

std::vector<LinkVisits> VisitTally::Take() {
  for (size_t i = 0; i < visits_.size(); ++i) {
    if (firstOf_[i] != i) visits_[i] = visits_[firstOf_[i]];
  }
  return std::move(visits_);
}
