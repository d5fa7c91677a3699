/*
 * Moves counts from the counter to the store on a thread of its own and lets readers see both
 * together. Flush and the two ReadVisits hold flushMutex_ throughout, so a read falls wholly
 * before or after a write. stopMutex_ guards only stopping_ and is not held while the store is
 * called. Stop ends the thread before it flushes a last time.
 */
#include "visits/visit_flusher.h"

#include <algorithm>

#include "core/relay_log.h"
#include "core/saturating_sum.h"
#include "metrics/relay_metrics.h"

namespace {

// Adds `pending` to the total of `visits` and, from `from` on, to its
// days; both oldest first.
void AddPending(LinkVisits& visits, const std::vector<DailyVisits>& pending, std::chrono::sys_days from) {
  for (const DailyVisits& day : pending) {
    visits.total = SaturatingAdd(visits.total, day.visits);
    // Older days still count towards the total.
    if (day.day < from) continue;
    // Finds the day's place, so that an insert keeps the days in order.
    auto at = std::lower_bound(visits.daily.begin(), visits.daily.end(), day.day,
                               [](const DailyVisits& stored, std::chrono::sys_days wanted) { return stored.day < wanted; });
    if (at != visits.daily.end() && at->day == day.day) {
      at->visits = SaturatingAdd(at->visits, day.visits);
    } else {
      visits.daily.insert(at, day);
    }
  }
}

}  // namespace

// The thread starts here and uses the other members at once, so thread_ has to stay declared last.
VisitFlusher::VisitFlusher(VisitCounter& counter, VisitStore& store, std::chrono::milliseconds interval)
    : counter_(counter),
      store_(store),
      interval_(interval),
      failures_("visit counts not written", LogLine),
      thread_([this] { Run(); }) {}

VisitFlusher::~VisitFlusher() { Stop(); }

void VisitFlusher::Run() {
  std::unique_lock lock(stopMutex_);
  // With a 1 s interval, a flush due at 10 s that ends at 13.5 s puts the next at 13.5 s, and a
  // quick one then puts the one after at 14.5 s.
  auto next = std::chrono::steady_clock::now() + interval_;
  while (!stopRequested_.wait_until(lock, next, [this] { return stopping_; })) {
    lock.unlock();
    Flush();
    lock.lock();
    // A slow write is not caught up with a burst of writes after it.
    next = std::max(next + interval_, std::chrono::steady_clock::now());
  }
}

bool VisitFlusher::Flush() {
  std::lock_guard lock(flushMutex_);
  const std::vector<VisitCount> counts = counter_.Take();
  // An idle interval leaves the store and the failure log alone.
  if (counts.empty()) return true;
  try {
    store_.AddVisits(counts);
    std::uint64_t visits = 0;
    for (const VisitCount& count : counts) visits += static_cast<std::uint64_t>(count.visits);
    Metrics().visitsWritten.Add({}, visits);
    failures_.Ended(std::chrono::steady_clock::now());
    return true;
  } catch (const std::exception& error) {
    counter_.Restore(counts);
    failures_.Occurred("keeping " + std::to_string(counts.size()) + " for the next try: " + error.what(),
                       std::chrono::steady_clock::now());
    return false;
  }
}

void VisitFlusher::Stop() {
  {
    std::lock_guard lock(stopMutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stopRequested_.notify_all();
  // Joined without stopMutex_, which Run takes again after a flush.
  thread_.join();
  if (!Flush()) LogLine("visit counts of the last second were not written");
}

LinkVisits VisitFlusher::ReadVisits(const std::string& code, std::chrono::sys_days from) {
  std::lock_guard lock(flushMutex_);
  // With 10 stored and 3 pending, a flush between these two reads would give 10 instead of 13.
  LinkVisits visits = store_.ReadVisits(code, from);
  AddPending(visits, counter_.Pending(code), from);
  return visits;
}

std::vector<LinkVisits> VisitFlusher::ReadVisits(const std::vector<std::string>& codes, std::chrono::sys_days from) {
  std::lock_guard lock(flushMutex_);
  std::vector<LinkVisits> visits = store_.ReadVisitsOfCodes(codes, from);
  const std::vector<std::vector<DailyVisits>> pending = counter_.Pending(codes);
  for (size_t i = 0; i < visits.size() && i < pending.size(); ++i) AddPending(visits[i], pending[i], from);
  return visits;
}
