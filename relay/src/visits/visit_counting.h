// The visits of a relay's links: counted in memory on every redirect,
// written to the store once a second by a thread of its own and once more
// at a clean stop, and read for the pages with what is not written yet.
// A redirect never waits for the store; a kill -9 loses at most the last
// second of counts.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/zone_time.h"
#include "metrics/relay_metrics.h"
#include "storage/visit_store.h"
#include "visits/visit_counter.h"
#include "visits/visit_flusher.h"

class VisitCounting {
 public:
  // `counting` false: redirects count nothing, the pages still show what
  // the store holds. A visit counts on its day at `dayOffset` from UTC,
  // the zone that the pages show.
  VisitCounting(std::unique_ptr<VisitStore> store, bool counting,
                std::chrono::milliseconds interval = std::chrono::seconds(1),
                std::chrono::minutes dayOffset = ChinaStandardTime);

  // One visit of `code`, a link that exists, today in the book's zone.
  void Count(std::string_view code) {
    if (!counting_) return;
    counter_.Count(code, DayAtOffset(std::chrono::system_clock::now(), dayOffset_));
    Metrics().visitsCounted.Add({});
  }

  bool counting() const { return counting_; }

  // The total of `code` and its days from `from` on, unwritten counts
  // included. May throw StorageError.
  LinkVisits Read(const std::string& code, std::chrono::sys_days from) { return flusher_.ReadVisits(code, from); }
  // Read of each of `codes`, in order, in one read of the store.
  std::vector<LinkVisits> Read(const std::vector<std::string>& codes, std::chrono::sys_days from) {
    return flusher_.ReadVisits(codes, from);
  }

  // The last write, once nothing counts any more; later calls do nothing.
  void Stop() { flusher_.Stop(); }

 private:
  std::unique_ptr<VisitStore> store_;
  bool counting_;
  std::chrono::minutes dayOffset_;
  VisitCounter counter_;
  VisitFlusher flusher_;  // last: it stops before the counter and the store go
};
