// Writes what a VisitCounter gathered to a VisitStore once per interval in
// one call, and once more when it stops; counts whose write failed go back
// into the counter for the next try. Reads through it see every visit
// counted so far, written or not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/failure_run_log.h"
#include "storage/visit_store.h"
#include "visits/visit_counter.h"

class VisitFlusher {
 public:
  VisitFlusher(VisitCounter& counter, VisitStore& store,
               std::chrono::milliseconds interval = std::chrono::seconds(1));
  ~VisitFlusher();  // Stop()
  VisitFlusher(const VisitFlusher&) = delete;
  VisitFlusher& operator=(const VisitFlusher&) = delete;

  // Writes what is gathered now; false when the store failed (the counts
  // are kept for the next flush).
  bool Flush();

  // Ends the timed flushes and writes what is left. A clean stop calls it
  // after the last request was answered; later calls do nothing.
  void Stop();

  // The store's figures of `code` from `from` on plus what is not written
  // yet. May throw StorageError.
  LinkVisits ReadVisits(const std::string& code, std::chrono::sys_days from);
  // ReadVisits of each of `codes`, in order: one read of the store.
  std::vector<LinkVisits> ReadVisits(const std::vector<std::string>& codes, std::chrono::sys_days from);

 private:
  void Run();

  VisitCounter& counter_;
  VisitStore& store_;
  const std::chrono::milliseconds interval_;
  // Held from taking the counts until they are stored or given back, so
  // that a reader never misses counts that are on their way.
  std::mutex flushMutex_;
  // A store that is away for an hour is told once, not 3,600 times.
  FailureRunLog failures_;
  std::mutex stopMutex_;
  std::condition_variable stopRequested_;
  bool stopping_ = false;
  std::thread thread_;
};
