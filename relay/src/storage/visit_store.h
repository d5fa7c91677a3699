// Where visit counts are kept: one count per link and day (a day of the
// relay's --time-zone, which the counting decides), nothing about the
// visitors. Every engine keeps them in a table
// visits(code, day, count) keyed by (code, day).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/link_store.h"  // StorageError

// The most visits one link's day can hold: 10^12, some 11.6 million a
// second all day, forty relays redirecting that link alone at full speed.
// Bounded so, all the days of a link add up to no more than 10^17 in
// three centuries, far from the 9.2 * 10^18 an int64_t holds: no total
// can overflow, in C++ nor in the engines' sum(). Counts written are held
// to it, an import of more is refused, and what is read is held to it too,
// whatever an older relay or a hand left in the table.
#define TESSARO_MAX_VISITS_PER_DAY 1000000000000
inline constexpr std::int64_t MaxVisitsPerDay = TESSARO_MAX_VISITS_PER_DAY;
#define TESSARO_SQL_TEXT_(x) #x
#define TESSARO_SQL_TEXT(x) TESSARO_SQL_TEXT_(x)
// The bound as SQL text, for the statements that keep to it.
#define MAX_VISITS_PER_DAY_SQL TESSARO_SQL_TEXT(TESSARO_MAX_VISITS_PER_DAY)

// `visits` held to 0 to MaxVisitsPerDay.
inline std::int64_t BoundedDayVisits(std::int64_t visits) { return std::clamp<std::int64_t>(visits, 0, MaxVisitsPerDay); }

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

  // ReadVisits of each of `codes`, in order, for a page of many links. This
  // asks one by one; the engines override it with one query for all.
  virtual std::vector<LinkVisits> ReadVisitsOfCodes(const std::vector<std::string>& codes, std::chrono::sys_days from) {
    std::vector<LinkVisits> visits;
    for (const std::string& code : codes) visits.push_back(ReadVisits(code, from));
    return visits;
  }
};
