// Whether the store can write: judged by every real write and, when asked
// for health, by a write probe at most once a second; with the failures
// logged once per run instead of once per request.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "text/burst_log.h"

class StorageWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StorageWatch(BurstLog::Sink sink);

  // A read or write failed for `reason` (the store's words); `unreachable`:
  // because the store's server could not be reached.
  void Failed(const std::string& reason, Clock::time_point now, bool unreachable = false);
  // A write went through: whatever failed before works again.
  void Worked(Clock::time_point now);
  bool Failing() const { return failing_.load(std::memory_order_relaxed); }
  // Whether the last failure was one of reaching the server.
  bool Unreachable() const { return unreachable_.load(std::memory_order_relaxed); }

  // Whether the caller is to probe now: yes for one caller a second at
  // most, so that health checks cannot turn into a write load.
  bool ClaimProbe(Clock::time_point now);

 private:
  BurstLog log_;
  std::atomic<bool> failing_{false};
  std::atomic<bool> unreachable_{false};
  std::mutex probeMutex_;
  bool probed_ = false;
  Clock::time_point lastProbe_;
};
