// Visit counts gathered in memory until they are written, cheap enough to
// take on every redirect: each thread counts into a shard of its own, so
// the only wait is the flusher's brief swap of that shard once a second.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/visit_store.h"

class VisitCounter {
 public:
  // One visit of `code` on `day`. Count only codes that resolved to a
  // link: every distinct code takes memory until the next flush.
  void Count(std::string_view code, std::chrono::sys_days day) { Add(code, day, 1); }

  // Everything counted since the last Take, one entry per (code, day),
  // ordered by code and day; the counter starts again from nothing.
  std::vector<VisitCount> Take();

  // Puts counts back, as a write that failed hands them over again.
  void Restore(const std::vector<VisitCount>& counts);

  // What is counted for `code` and not yet taken, oldest day first. It
  // looks through every count held, so it is for pages, not redirects.
  std::vector<DailyVisits> Pending(std::string_view code);
  // Pending of each of `codes`, in order, in one look through the counts.
  std::vector<std::vector<DailyVisits>> Pending(const std::vector<std::string>& codes);

 private:
  struct Key {
    std::string_view code;
    std::int32_t day;
  };
  struct OwnedKey {
    std::string code;
    std::int32_t day;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const Key& key) const noexcept {
      return std::hash<std::string_view>()(key.code) * 31 + static_cast<size_t>(key.day);
    }
    size_t operator()(const OwnedKey& key) const noexcept { return (*this)(Key{key.code, key.day}); }
  };
  struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return a.day == b.day && std::string_view(a.code) == std::string_view(b.code);
    }
  };
  using CountMap = std::unordered_map<OwnedKey, std::int64_t, KeyHash, KeyEqual>;

  // Its own cache line each, so that threads counting side by side do
  // not slow each other down through the line holding a neighbour's lock.
  struct alignas(64) Shard {
    std::mutex mutex;
    CountMap counts;
  };
  static constexpr size_t ShardCount = 64;

  void Add(std::string_view code, std::chrono::sys_days day, std::int64_t visits);
  Shard& ShardOfThisThread();

  std::array<Shard, ShardCount> shards_;
};
