// Whether the store can write: judged by every real write and, when asked
// for health, by a write probe at most once a second; with the failures
// logged once per run instead of once per request. A probe is one small
// row: it can fit where a new link does not, so it clears a failure of a
// real write only once no real write has failed for a while.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "core/failure_run_log.h"

class StorageWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // How long after a real write failed the probe cannot clear it.
  static constexpr auto WriteFailureHold = std::chrono::seconds(5);

  explicit StorageWatch(FailureRunLog::Sink sink);

  // A read or the probe failed for `reason` (the store's words);
  // `unreachable`: because the store's server could not be reached.
  void Failed(const std::string& reason, Clock::time_point now, bool unreachable = false);
  // A new link could not be written for `reason`.
  void WriteFailed(const std::string& reason, Clock::time_point now, bool unreachable = false);
  // The store found its own data damaged: failing from now on, whatever
  // works meanwhile.
  void FoundDamage(const std::string& reason, Clock::time_point now);
  // A real write went through: whatever failed before works again.
  void Worked(Clock::time_point now);
  // The probe's write went through.
  void Probed(Clock::time_point now);

  bool Failing() const { return failing_.load(std::memory_order_relaxed); }
  // Whether the last failure was one of reaching the server.
  bool Unreachable() const { return unreachable_.load(std::memory_order_relaxed); }
  bool Damaged() const { return damaged_.load(std::memory_order_relaxed); }

  // Whether the caller is to probe now: yes for one caller a second at
  // most, so that health checks cannot turn into a write load.
  bool ClaimProbe(Clock::time_point now);

 private:
  void Recovered(Clock::time_point now, bool byProbe);

  FailureRunLog log_;
  std::atomic<bool> failing_{false};
  std::atomic<bool> unreachable_{false};
  std::atomic<bool> damaged_{false};
  std::mutex stateMutex_;
  bool writeFailed_ = false;  // since the last real write that went through
  Clock::time_point lastWriteFailure_;
  std::mutex probeMutex_;
  bool probed_ = false;
  Clock::time_point lastProbe_;
};
