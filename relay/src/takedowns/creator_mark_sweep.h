// Clears creator marks once they are older than --creator-days, so that a
// mark serves moderation of fresh abuse and does not become a record of
// who made what: at start and then every hour, on a thread of its own.
// Every relay of a database sweeps; a sweep finds what another left.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/failure_run_log.h"
#include "storage/takedown_store.h"

class CreatorMarkSweep {
 public:
  using Now = std::chrono::system_clock::time_point (*)();

  CreatorMarkSweep(TakedownStore& store, std::chrono::days keep, Now now = std::chrono::system_clock::now);
  ~CreatorMarkSweep();
  CreatorMarkSweep(const CreatorMarkSweep&) = delete;
  CreatorMarkSweep& operator=(const CreatorMarkSweep&) = delete;

  // Clears the marks made before now less `keep`; answers how many, or
  // -1 when the store failed (logged once for a run of failures).
  std::int64_t SweepOnce();
  // Sweeps now and every hour until destroyed.
  void Start();

 private:
  TakedownStore& store_;
  std::chrono::days keep_;
  Now now_;
  FailureRunLog failureLog_;

  std::mutex stopMutex_;
  std::condition_variable stopWanted_;
  bool stopping_ = false;
  std::thread thread_;
};
