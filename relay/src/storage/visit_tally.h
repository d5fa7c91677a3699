// The visits of many links added up from rows of (code, day, count) in
// any order, as an engine's one query for a page of many links reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/visit_store.h"

class VisitTally {
 public:
  // `codes` must outlive the tally.
  VisitTally(const std::vector<std::string>& codes, std::chrono::sys_days from);

  // Each count held to MaxVisitsPerDay; the total counts every day, the
  // days kept are those from `from` on, oldest first. A row of a code not
  // asked for is left out.
  void Add(std::string_view code, std::chrono::sys_days day, std::int64_t visits);

  // The visits of each code, in the order asked; a code asked for twice
  // has them in both places.
  std::vector<LinkVisits> Take();

 private:
  std::chrono::sys_days from_;
  std::unordered_map<std::string_view, size_t> firstIndex_;
  std::vector<size_t> firstOf_;
  std::vector<LinkVisits> visits_;
};
