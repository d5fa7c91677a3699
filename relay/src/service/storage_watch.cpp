#include "service/storage_watch.h"

#include <algorithm>
#include <utility>

namespace {

constexpr auto ProbeInterval = std::chrono::seconds(1);

}  // namespace

StorageWatch::StorageWatch(FailureRunLog::Sink sink) : log_("storage failed", std::move(sink)) {}

void StorageWatch::Failed(const std::string& reason, Clock::time_point now, bool unreachable) {
  unreachable_.store(unreachable, std::memory_order_relaxed);
  failing_.store(true, std::memory_order_relaxed);
  log_.Occurred(reason, now);
}

void StorageWatch::WriteFailed(const std::string& reason, Clock::time_point now, bool unreachable) {
  {
    std::lock_guard lock(stateMutex_);
    writeFailed_ = true;
    lastWriteFailure_ = std::max(lastWriteFailure_, now);
  }
  Failed(reason, now, unreachable);
}

void StorageWatch::FoundDamage(const std::string& reason, Clock::time_point now) {
  damaged_.store(true, std::memory_order_relaxed);
  Failed(reason, now);
}

void StorageWatch::Worked(Clock::time_point now) {
  // Every insert passes here: the common case must cost no lock.
  if (!failing_.load(std::memory_order_relaxed)) return;
  Recovered(now, false);
}

void StorageWatch::Probed(Clock::time_point now) {
  if (!failing_.load(std::memory_order_relaxed)) return;
  Recovered(now, true);
}

void StorageWatch::Recovered(Clock::time_point now, bool byProbe) {
  if (damaged_.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard lock(stateMutex_);
    if (byProbe && writeFailed_ && now - lastWriteFailure_ < WriteFailureHold) return;
    writeFailed_ = false;
    if (!failing_.exchange(false, std::memory_order_relaxed)) return;
  }
  log_.Ended(now);
}

bool StorageWatch::ClaimProbe(Clock::time_point now) {
  std::lock_guard lock(probeMutex_);
  if (probed_ && now - lastProbe_ < ProbeInterval) return false;
  probed_ = true;
  lastProbe_ = now;
  return true;
}
