/*
 * Adds up visits per code and day across the shards, each a map behind its own mutex. Count and
 * Restore both go through Add into the calling thread's shard; Take empties and merges the shards,
 * and Pending sums them without emptying. The shards are locked one after another, never two at
 * once, so a result is no snapshot of a single moment.
 */
#include "visits/visit_counter.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>

#include "core/saturating_sum.h"

namespace {

std::int32_t DayNumber(std::chrono::sys_days day) {
  return static_cast<std::int32_t>(day.time_since_epoch().count());
}

std::chrono::sys_days DayOfNumber(std::int32_t number) { return std::chrono::sys_days(std::chrono::days(number)); }

}  // namespace

VisitCounter::Shard& VisitCounter::ShardOfThisThread() {
  // Threads take shards in turn as they first count, so up to ShardCount
  // worker threads never share one, whatever their ids hash to.
  static std::atomic<size_t> nextShard{0};
  // The 65th thread gets 64 % 64 = 0 and shares shard 0 with the first. The index belongs to the
  // thread, not to one counter.
  thread_local const size_t mine = nextShard.fetch_add(1, std::memory_order_relaxed) % ShardCount;
  return shards_[mine];
}

void VisitCounter::Add(std::string_view code, std::chrono::sys_days day, std::int64_t visits) {
  Shard& shard = ShardOfThisThread();
  const Key key{code, DayNumber(day)};
  std::lock_guard lock(shard.mutex);
  // Looked up by view, so the code is copied into a string only when the shard has no entry for it
  // yet.
  const auto found = shard.counts.find(key);
  if (found != shard.counts.end()) {
    found->second = SaturatingAdd(found->second, visits);
  } else {
    shard.counts.emplace(OwnedKey{std::string(code), key.day}, visits);
  }
}

std::vector<VisitCount> VisitCounter::Take() {
  // Ordered, so that every relay writes shared rows in the same order and
  // two flushes of different relays cannot deadlock on one another.
  std::map<std::tuple<std::string, std::int32_t>, std::int64_t> merged;
  for (Shard& shard : shards_) {
    CountMap taken;
    {
      // The swap keeps the lock short: the merging below works on a map that no other thread sees.
      std::lock_guard lock(shard.mutex);
      taken.swap(shard.counts);
    }
    for (const auto& [key, visits] : taken) {
      // A code counted 3 times in one shard and 2 in another comes out once, with 5.
      std::int64_t& sum = merged[{key.code, key.day}];
      sum = SaturatingAdd(sum, visits);
    }
  }
  std::vector<VisitCount> counts;
  counts.reserve(merged.size());
  for (auto& [key, visits] : merged) {
    counts.push_back({std::get<0>(key), DayOfNumber(std::get<1>(key)), visits});
  }
  return counts;
}

void VisitCounter::Restore(const std::vector<VisitCount>& counts) {
  // Added, not assigned, as new visits of the same code and day may have come in since Take.
  for (const VisitCount& count : counts) Add(count.code, count.day, count.visits);
}

std::vector<DailyVisits> VisitCounter::Pending(std::string_view code) {
  std::map<std::int32_t, std::int64_t> byDay;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (const auto& [key, visits] : shard.counts) {
      if (key.code == code) byDay[key.day] += visits;
    }
  }
  std::vector<DailyVisits> pending;
  for (const auto& [day, visits] : byDay) pending.push_back({DayOfNumber(day), visits});
  return pending;
}

std::vector<std::vector<DailyVisits>> VisitCounter::Pending(const std::vector<std::string>& codes) {
  // The keys are views into `codes`, which outlives the map. A code given twice shares one entry
  // and gets the same days in both places.
  std::unordered_map<std::string_view, std::map<std::int32_t, std::int64_t>> byCode;
  for (const std::string& code : codes) byCode.try_emplace(code);
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (const auto& [key, visits] : shard.counts) {
      if (const auto found = byCode.find(key.code); found != byCode.end()) found->second[key.day] += visits;
    }
  }
  std::vector<std::vector<DailyVisits>> pending;
  for (const std::string& code : codes) {
    std::vector<DailyVisits>& days = pending.emplace_back();
    for (const auto& [day, visits] : byCode[code]) days.push_back({DayOfNumber(day), visits});
  }
  return pending;
}
