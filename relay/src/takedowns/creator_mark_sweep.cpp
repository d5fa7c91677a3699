/*
 * Runs SweepOnce on a thread that Start makes, first at once and then an hour after each sweep
 * ends, until the destructor stops it. The mutex guards stopping_ alone and is free during a
 * sweep.
 */
#include "takedowns/creator_mark_sweep.h"

#include "core/relay_log.h"

namespace {

constexpr std::chrono::hours SweepInterval{1};

}  // namespace

CreatorMarkSweep::CreatorMarkSweep(TakedownStore& store, std::chrono::days keep, Now now)
    : store_(store), keep_(keep), now_(now), failureLog_("cannot clear old creator marks", LogLine) {}

CreatorMarkSweep::~CreatorMarkSweep() {
  {
    std::lock_guard lock(stopMutex_);
    // Set under the mutex, or the thread could miss the notice between its test and its wait and
    // sleep out the hour.
    stopping_ = true;
  }
  stopWanted_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::int64_t CreatorMarkSweep::SweepOnce() {
  const auto failureNow = FailureRunLog::Clock::now();
  try {
    const auto before = std::chrono::floor<std::chrono::seconds>(now_() - keep_);
    const std::int64_t cleared = store_.ClearCreatorMarks(before);
    failureLog_.Ended(failureNow);
    if (cleared > 0) {
      LogLine("cleared the creator marks of " + std::to_string(cleared) + " links older than " +
              std::to_string(keep_.count()) + " days (--creator-days)");
    }
    return cleared;
  } catch (const StorageError& error) {
    failureLog_.Occurred(OneLine(error.what()), failureNow);
    // Tells a failed sweep from one that found nothing, which answers 0.
    return -1;
  }
}

void CreatorMarkSweep::Start() {
  thread_ = std::thread([this] {
    std::unique_lock lock(stopMutex_);
    for (;;) {
      lock.unlock();
      SweepOnce();
      lock.lock();
      // The flag is tested before waiting, so a stop asked during a sweep ends the loop at once.
      if (stopWanted_.wait_for(lock, SweepInterval, [this] { return stopping_; })) return;
    }
  });
}
