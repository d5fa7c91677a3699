// The log of a run of like failures (a full disk, a saturated upstream):
// one line when it begins, then at most one a minute with the count, and
// one when it is over, instead of a line per request that would bury the
// log and fill the disk a second time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class FailureRunLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(const std::string&)>;

  // `subject` starts each line ("storage failed"); `sink` writes one line.
  FailureRunLog(std::string subject, Sink sink, Clock::duration interval = std::chrono::minutes(1));

  // One more failure; `detail` says what went wrong, never whose request.
  void Occurred(const std::string& detail, Clock::time_point now);
  // The run is over; a closing line with the count if one was on.
  void Ended(Clock::time_point now);

 private:
  std::string subject_;
  Sink sink_;
  Clock::duration interval_;
  std::mutex mutex_;
  bool inRun_ = false;
  std::uint64_t total_ = 0;     // failures of the run
  std::uint64_t unlogged_ = 0;  // since the last line
  Clock::time_point runStart_;
  Clock::time_point lastLine_;
};
