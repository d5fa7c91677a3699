/*
 * Condenses repeated failures into a few log lines. Occurred opens a run and counts, Ended closes
 * it, and both share the counters under one mutex. The line is built under the lock but written
 * after it, so a slow sink holds up no other thread's counting; the sink may thus be called by
 * several threads at once.
 */
#include "core/failure_run_log.h"

#include <utility>

namespace {

std::string Seconds(FailureRunLog::Clock::duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

FailureRunLog::FailureRunLog(std::string subject, Sink sink, Clock::duration interval)
    : subject_(std::move(subject)), sink_(std::move(sink)), interval_(interval) {}

void FailureRunLog::Occurred(const std::string& detail, Clock::time_point now) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    ++total_;
    ++unlogged_;
    if (!inRun_) {
      inRun_ = true;
      // Drops the counts of the run before. With a 60 s interval, failures at 0, 10, 20 and 70 s
      // log the first, then "3 more times in 70 s"; Ended at 80 s reports 4 times in 80 s.
      total_ = unlogged_ = 1;
      runStart_ = lastLine_ = now;
      line = subject_ + ": " + detail + " (the next ones are counted, not logged one by one)";
    } else if (now - lastLine_ >= interval_) {
      line = subject_ + ": " + std::to_string(unlogged_) + " more times in " + Seconds(now - lastLine_) +
             ", the last: " + detail;
      lastLine_ = now;
    } else {
      return;
    }
    unlogged_ = 0;
  }
  sink_(line);
}

void FailureRunLog::Ended(Clock::time_point now) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    if (!inRun_) return;
    inRun_ = false;
    line = subject_ + " no more: " + std::to_string(total_) + " times in " + Seconds(now - runStart_) + " in all";
  }
  sink_(line);
}
