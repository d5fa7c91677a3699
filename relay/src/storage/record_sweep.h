// Drops or clears what a store keeps once it is older than a number of
// days (an option of the relay's), at start and then every hour, on a
// thread of its own. Every relay of a database sweeps; a sweep finds what
// another left.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/failure_run_log.h"
#include "core/periodic_task.h"

class RecordSweep {
 public:
  using Now = std::chrono::system_clock::time_point (*)();
  // Drops what was made before the time given and answers how many, or
  // throws StorageError.
  using Drop = std::function<std::int64_t(std::chrono::sys_seconds before)>;

  // The log says "<done> N <what> older than D days (--<option>)", and
  // "<failure>: ..." once for a run of failures.
  struct Wording {
    std::string done;    // "dropped"
    std::string what;    // "batches"
    std::string option;  // "batch-days"
    std::string failure;
  };

  RecordSweep(Drop drop, std::chrono::days keep, Wording wording, Now now);
  virtual ~RecordSweep() = default;
  RecordSweep(const RecordSweep&) = delete;
  RecordSweep& operator=(const RecordSweep&) = delete;

  // Sweeps what was made before now less `keep`; answers how many, or -1
  // when the store failed.
  std::int64_t SweepOnce();
  // Sweeps now and every hour until destroyed.
  void Start();

 private:
  Drop drop_;
  std::chrono::days keep_;
  Wording wording_;
  Now now_;
  FailureRunLog failureLog_;
  PeriodicTask task_;  // last: it stops before what it uses goes
};
