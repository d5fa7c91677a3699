// The addresses of recently used codes, kept in memory so that repeated
// redirects need no trip to the database. Bounded: past its capacity the
// least recently used code goes. Safe for any number of threads.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class CodeCache {
 public:
  // Holds at most `capacity` codes (0: none at all), spread over up to
  // `shards` parts with a lock each, so that threads seldom wait for each
  // other; the order of use is kept within each part.
  explicit CodeCache(size_t capacity, size_t shards = 16);
  ~CodeCache();

  // The address remembered for `code`, which becomes the most recently used.
  std::optional<std::string> Find(const std::string& code);
  // Remembers `address` for `code`.
  void Remember(const std::string& code, const std::string& address);
  // Drops `code`, whose link was deleted.
  void Forget(const std::string& code);
  // How many codes it holds now.
  size_t Size() const;

 private:
  struct Shard {
    using Entry = std::pair<std::string, std::string>;  // code, address
    size_t capacity = 0;
    mutable std::mutex mutex;
    std::list<Entry> order;  // most recently used first
    // Keys point into the codes held by `order`, whose nodes never move.
    std::unordered_map<std::string_view, std::list<Entry>::iterator> byCode;
  };

  Shard* ShardOf(const std::string& code) const;

  size_t shardCount_;
  std::unique_ptr<Shard[]> shards_;
};
