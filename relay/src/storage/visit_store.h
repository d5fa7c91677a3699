// Where visit counts are kept: one count per link and day (a day of the
// relay's --time-zone, which the counting decides), nothing about the
// visitors. Every engine keeps them in a table
// visits(code, day, count) keyed by (code, day).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/link_store.h"  // StorageError

// Visits of one link on one day, to be added to what is stored.
struct VisitCount {
  std::string code;
  std::chrono::sys_days day;
  std::int64_t visits;

  bool operator==(const VisitCount&) const = default;
};

struct DailyVisits {
  std::chrono::sys_days day;
  std::int64_t visits;

  bool operator==(const DailyVisits&) const = default;
};

struct LinkVisits {
  std::int64_t total = 0;            // of all days
  std::vector<DailyVisits> daily;    // days with visits, oldest first

  bool operator==(const LinkVisits&) const = default;
};

class VisitStore {
 public:
  virtual ~VisitStore() = default;

  // Adds every count to its (code, day) in one transaction: all of them
  // are stored, or none and a StorageError is thrown.
  virtual void AddVisits(const std::vector<VisitCount>& counts) = 0;

  // The total of `code` and its days from `from` on.
  virtual LinkVisits ReadVisits(const std::string& code, std::chrono::sys_days from) = 0;
};
