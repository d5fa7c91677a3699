/*
 * Keeps recently used codes with their addresses in shards, each with a lock, a list in order of
 * use and an index into that list. A code's hash picks its shard, so calls for one code meet under
 * one lock, and which code is least recently used is judged within a shard, not over the whole
 * cache.
 */
#include "storage/code_cache.h"

#include <algorithm>
#include <functional>

// The shard count is held to the capacity so that each shard has room for a code: capacity 3 with
// 16 shards asked for makes 3 shards of one.
CodeCache::CodeCache(size_t capacity, size_t shards)
    : shardCount_(std::min(std::max<size_t>(shards, 1), capacity)), shards_(new Shard[shardCount_]) {
  // Every part gets its share; the first ones take what does not divide.
  for (size_t i = 0; i < shardCount_; ++i) {
    // Capacity 10 over 4 shards gives 3, 3, 2 and 2.
    shards_[i].capacity = capacity / shardCount_ + (i < capacity % shardCount_ ? 1 : 0);
  }
}

CodeCache::~CodeCache() = default;

CodeCache::Shard* CodeCache::ShardOf(const std::string& code) const {
  // With capacity 0 there are no shards, and the modulo below would divide by zero.
  if (shardCount_ == 0) return nullptr;
  return &shards_[std::hash<std::string_view>()(code) % shardCount_];
}

std::optional<std::string> CodeCache::Find(const std::string& code) {
  Shard* shard = ShardOf(code);
  if (shard == nullptr) return std::nullopt;
  std::lock_guard lock(shard->mutex);
  const auto found = shard->byCode.find(code);
  if (found == shard->byCode.end()) return std::nullopt;
  // Splicing relinks the node without copying it, so the iterator in the index stays valid.
  shard->order.splice(shard->order.begin(), shard->order, found->second);
  return found->second->second;
}

void CodeCache::Remember(const std::string& code, const std::string& address) {
  Shard* shard = ShardOf(code);
  if (shard == nullptr) return;
  std::lock_guard lock(shard->mutex);
  if (const auto found = shard->byCode.find(code); found != shard->byCode.end()) {
    shard->order.splice(shard->order.begin(), shard->order, found->second);
    return;
  }
  shard->order.emplace_front(code, address);
  // The key must view the string inside the list node, as the argument may be gone after the call.
  shard->byCode.emplace(shard->order.front().first, shard->order.begin());
  if (shard->order.size() > shard->capacity) {
    // The index entry goes first, because its key views the node's string.
    shard->byCode.erase(shard->order.back().first);
    shard->order.pop_back();
  }
}

void CodeCache::Forget(const std::string& code) {
  Shard* shard = ShardOf(code);
  if (shard == nullptr) return;
  std::lock_guard lock(shard->mutex);
  const auto found = shard->byCode.find(code);
  if (found == shard->byCode.end()) return;
  // Copied out because erasing the index entry destroys the iterator it holds.
  const auto entry = found->second;
  shard->byCode.erase(found);
  shard->order.erase(entry);
}

size_t CodeCache::Size() const {
  size_t size = 0;
  for (size_t i = 0; i < shardCount_; ++i) {
    std::lock_guard lock(shards_[i].mutex);
    size += shards_[i].order.size();
  }
  return size;
}
