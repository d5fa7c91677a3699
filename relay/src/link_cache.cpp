/*
 * Answers lookups from separately locked shards, the shard chosen by the hash of the code. Find
 * and Remember take the shard's lock and then call Insert, which takes none itself and needs it
 * held.
 */
#include "link_cache.h"

#include <functional>

namespace {

// What a map entry costs beside its two strings, roughly.
constexpr size_t EntryOverhead = 96;

}  // namespace

// 1 MiB gives 1048576 / 16 / 2 = 32768 bytes for each generation of a shard.
LinkCache::LinkCache(size_t maxBytes) : maxBytesPerGeneration_(maxBytes / ShardCount / 2) {}

LinkCache::Shard& LinkCache::ShardOf(const std::string& code) {
  return shards_[std::hash<std::string>{}(code) % ShardCount];
}

std::optional<std::string> LinkCache::Find(const std::string& code) {
  Shard& shard = ShardOf(code);
  std::lock_guard lock(shard.mutex);
  if (const auto found = shard.current.find(code); found != shard.current.end()) return found->second;
  const auto old = shard.previous.find(code);
  if (old == shard.previous.end()) return std::nullopt;
  // Copied first, because Insert may replace `previous` and so destroy the entry `old` points to.
  std::string address = old->second;
  Insert(shard, code, address);
  return address;
}

void LinkCache::Remember(const std::string& code, const std::string& address) {
  Shard& shard = ShardOf(code);
  std::lock_guard lock(shard.mutex);
  // A code already there is skipped: emplace would keep the old entry, yet its bytes would be
  // counted again.
  if (!shard.current.contains(code)) Insert(shard, code, address);
}

void LinkCache::Insert(Shard& shard, const std::string& code, const std::string& address) {
  const size_t bytes = code.size() + address.size() + EntryOverhead;
  if (shard.currentBytes + bytes > maxBytesPerGeneration_) {
    shard.previous = std::move(shard.current);
    shard.current.clear();
    shard.currentBytes = 0;
  }
  shard.current.emplace(code, address);
  shard.currentBytes += bytes;
}
