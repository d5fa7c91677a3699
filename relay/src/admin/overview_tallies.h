// The overview's top hosts and creators of the last 24 hours. Grouping a
// day's links takes time on a busy database, so it is never done while a
// page waits: a page gets the tallies made last, with their time, and
// when those are older than the refresh interval a new count starts on a
// thread of its own, one at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "storage/takedown_store.h"

inline constexpr std::size_t OverviewTopCount = 20;
inline constexpr std::chrono::hours OverviewWindow{24};
// How old the tallies a page shows may grow before a new count starts.
inline constexpr std::chrono::seconds OverviewTalliesEvery{60};

struct OverviewTallies {
  std::chrono::sys_seconds asOf;  // when the count started
  std::vector<NameTally> hosts;
  std::vector<NameTally> creators;
  std::string failure;  // why the count failed, "" when it went well

  bool operator==(const OverviewTallies&) const = default;
};

class OverviewTallier {
 public:
  OverviewTallier(TakedownStore& store, std::chrono::seconds refreshEvery);
  ~OverviewTallier();
  OverviewTallier(const OverviewTallier&) = delete;
  OverviewTallier& operator=(const OverviewTallier&) = delete;

  // The tallies made last (nothing before the first is done); starts a
  // count of the window ending `now` when they are older than the
  // refresh interval and none runs. Never waits for a count.
  std::optional<OverviewTallies> Latest(std::chrono::sys_seconds now);
  // Waits until a count that started at `since` or later is done, at most
  // `bound`; for the benchmark and the tests.
  std::optional<OverviewTallies> WaitForCount(std::chrono::sys_seconds since, std::chrono::milliseconds bound);

  std::chrono::seconds refreshEvery() const { return refreshEvery_; }

 private:
  void Count(std::chrono::sys_seconds now);

  TakedownStore& store_;
  const std::chrono::seconds refreshEvery_;
  std::mutex mutex_;
  std::condition_variable counted_;
  std::optional<OverviewTallies> latest_;
  std::optional<std::chrono::sys_seconds> started_;  // of the count running or done last
  bool counting_ = false;
  std::thread thread_;
};
