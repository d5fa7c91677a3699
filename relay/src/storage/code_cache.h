// What is known of recently used codes, kept in memory so that repeated
// requests of them need no trip to the database: a link's address, a QR
// code's picture. Bounded: past its capacity the least recently used code
// goes. Safe for any number of threads.
#pragma once

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

template <class Value>
class BasicCodeCache {
 public:
  // Holds at most `capacity` codes (0: none at all), spread over up to
  // `shards` parts with a lock each, so that threads seldom wait for each
  // other; the order of use is kept within each part.
  explicit BasicCodeCache(size_t capacity, size_t shards = 16)
      : shardCount_(std::min(std::max<size_t>(shards, 1), capacity)), shards_(new Shard[shardCount_]) {
    // Every part gets its share; the first ones take what does not divide.
    for (size_t i = 0; i < shardCount_; ++i) {
      shards_[i].capacity = capacity / shardCount_ + (i < capacity % shardCount_ ? 1 : 0);
    }
  }

  // What is remembered of `code`, which becomes the most recently used.
  std::optional<Value> Find(const std::string& code) {
    Shard* shard = ShardOf(code);
    if (shard == nullptr) return std::nullopt;
    std::lock_guard lock(shard->mutex);
    const auto found = shard->byCode.find(code);
    if (found == shard->byCode.end()) return std::nullopt;
    shard->order.splice(shard->order.begin(), shard->order, found->second);
    return found->second->second;
  }

  // Remembers `value` for `code`; a code remembered already keeps what it
  // had, as what a code stands for never changes.
  void Remember(const std::string& code, const Value& value) {
    Shard* shard = ShardOf(code);
    if (shard == nullptr) return;
    std::lock_guard lock(shard->mutex);
    if (const auto found = shard->byCode.find(code); found != shard->byCode.end()) {
      shard->order.splice(shard->order.begin(), shard->order, found->second);
      return;
    }
    shard->order.emplace_front(code, value);
    shard->byCode.emplace(shard->order.front().first, shard->order.begin());
    if (shard->order.size() > shard->capacity) {
      shard->byCode.erase(shard->order.back().first);
      shard->order.pop_back();
    }
  }

  // Drops `code`, whose link was deleted.
  void Forget(const std::string& code) {
    Shard* shard = ShardOf(code);
    if (shard == nullptr) return;
    std::lock_guard lock(shard->mutex);
    const auto found = shard->byCode.find(code);
    if (found == shard->byCode.end()) return;
    const auto entry = found->second;
    shard->byCode.erase(found);
    shard->order.erase(entry);
  }

  // How many codes it holds now.
  size_t Size() const {
    size_t size = 0;
    for (size_t i = 0; i < shardCount_; ++i) {
      std::lock_guard lock(shards_[i].mutex);
      size += shards_[i].order.size();
    }
    return size;
  }

 private:
  struct Shard {
    using Entry = std::pair<std::string, Value>;  // by code
    size_t capacity = 0;
    mutable std::mutex mutex;
    std::list<Entry> order;  // most recently used first
    // Keys point into the codes held by `order`, whose nodes never move.
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> byCode;
  };

  Shard* ShardOf(const std::string& code) const {
    if (shardCount_ == 0) return nullptr;
    return &shards_[std::hash<std::string_view>()(code) % shardCount_];
  }

  size_t shardCount_;
  std::unique_ptr<Shard[]> shards_;
};

// The texts of recently used codes.
using CodeCache = BasicCodeCache<std::string>;
