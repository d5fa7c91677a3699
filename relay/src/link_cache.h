// The addresses of recently followed short links, kept in memory so that
// a redirect can be answered on the I/O thread without asking the store.
// Safe because a code, once minted, never changes its address; unknown
// codes are not kept, as another relay on the same store may mint them.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class LinkCache {
 public:
  // At most about `maxBytes` of codes and addresses.
  explicit LinkCache(size_t maxBytes);

  std::optional<std::string> Find(const std::string& code);
  void Remember(const std::string& code, const std::string& address);

 private:
  // Two generations per shard: a full current one becomes the previous one
  // and the old previous one is dropped, so that links in use stay (a find
  // in the previous one brings the link back) and memory stays bounded.
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> current;
    std::unordered_map<std::string, std::string> previous;
    size_t currentBytes = 0;
  };
  static constexpr size_t ShardCount = 16;

  Shard& ShardOf(const std::string& code);
  void Insert(Shard& shard, const std::string& code, const std::string& address);

  size_t maxBytesPerGeneration_;
  std::array<Shard, ShardCount> shards_;
};
