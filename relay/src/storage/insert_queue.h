// Inserts of many threads written by one thread of their own, in groups:
// a group is everything queued while the previous group was being written,
// stored in one transaction with one flush. While inserts come one at a
// time (the last group was a single entry, nothing is being written and
// nothing queued) the caller writes its own at once, which spares a lone
// client two thread hand-overs; under load that would cut the groups short. A caller sleeps until its own
// group is done and is woken alone; the writer wakes one caller of the
// group, and each woken caller two more, so that the next group starts
// after one wake-up rather than one per caller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "storage/link_store.h"

class InsertQueue {
 public:
  // Stores `links` in one transaction and answers for each, in order, what
  // LinkStore::InsertBatch would; throws when the transaction failed, so
  // that none of them is stored.
  using GroupWriter = std::function<std::vector<InsertResult>(const std::vector<const StoredLink*>& links)>;

  explicit InsertQueue(GroupWriter write);
  // Writes what is still queued, then stops the writing thread.
  ~InsertQueue();
  InsertQueue(const InsertQueue&) = delete;
  InsertQueue& operator=(const InsertQueue&) = delete;

  // Queues `links` as one entry (never split between two groups) and
  // answers once their group is committed; rethrows the group's failure,
  // which every entry of that group gets and no other.
  std::vector<InsertResult> Insert(std::span<const StoredLink> links);

  struct Figures {
    std::uint64_t groups = 0;  // groups taken by the writer so far
    std::size_t waiting = 0;   // entries queued for the next group
  };
  Figures figures() const;

 private:
  struct Entry;

  void Run();
  void WriteGroup(const std::vector<Entry*>& group);
  std::vector<InsertResult> WriteOne(std::span<const StoredLink> links);
  // write_, with any other failure turned into a StorageError.
  std::vector<InsertResult> Write(const std::vector<const StoredLink*>& links);

  GroupWriter write_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::vector<Entry*> queue_;
  std::uint64_t groups_ = 0;
  bool writing_ = false;       // a group is being written, by either thread
  bool lastWasSingle_ = true;  // the last group written held one entry
  bool stopping_ = false;
  std::thread writer_;  // last: starts once the rest is set up
};
