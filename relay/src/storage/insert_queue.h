// Inserts of many threads written by threads of their own, in groups: a
// group is everything queued while the writers were busy, stored in one
// transaction with one flush. A file has one writer; a database server
// takes a few groups at once, each on a connection of its own, and decides
// between them by its unique indexes. While inserts come one at a time
// (the last group was a single entry, a writer is free and nothing is
// queued) the caller writes its own at once, which spares a lone client
// two thread hand-overs; under load that would cut the groups short. A
// caller sleeps until its own group is done and is woken alone; the
// writer wakes one caller of the group, and each woken caller two more,
// so that the next group starts after one wake-up rather than one per
// caller. An insert handed over (InsertLater) has no caller waiting: a
// thread of the queue's own tells its answer once the group is written,
// so that the writer starts the next group at once.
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

  // At most `writers` groups are written at once, each by a thread of its
  // own (or by the caller of a lone insert).
  explicit InsertQueue(GroupWriter write, size_t writers = 1);
  // Writes what is still queued, then stops the writing threads.
  ~InsertQueue();
  InsertQueue(const InsertQueue&) = delete;
  InsertQueue& operator=(const InsertQueue&) = delete;

  // Queues `links` as one entry (never split between two groups) and
  // answers once their group is committed; rethrows the group's failure,
  // which every entry of that group gets and no other.
  std::vector<InsertResult> Insert(std::span<const StoredLink> links);

  // Queues `link` as an entry of its own and returns at once: nothing
  // waits for its group. Once the group is committed, or failed, `done`
  // is told on the queue's thread for answers (so it must be quick, and
  // must not throw), while the writer goes on with the next group; the
  // failure, when there is one, is a StorageError.
  void InsertLater(StoredLink link, LinkStore::InsertDone done);
  // Returns once every insert handed to InsertLater so far has been told.
  void AwaitHandedOver();

  struct Figures {
    std::uint64_t groups = 0;  // groups taken by the writers so far
    std::size_t waiting = 0;   // entries queued for the next group
    std::size_t writers = 1;   // groups that may be written at once
  };
  Figures figures() const;

 private:
  struct Entry;

  void Run();
  // Tells the entries handed over, group after group, off the writers'
  // threads.
  void Tell();
  void WriteGroup(const std::vector<Entry*>& group);
  std::vector<InsertResult> WriteOne(std::span<const StoredLink> links);
  // write_, with any other failure turned into a StorageError.
  std::vector<InsertResult> Write(const std::vector<const StoredLink*>& links);

  GroupWriter write_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::vector<Entry*> queue_;
  std::condition_variable told_;
  std::condition_variable toTellQueued_;
  std::vector<Entry*> toTell_;  // written, their `done` not called yet
  std::uint64_t groups_ = 0;
  size_t handedOver_ = 0;  // entries of InsertLater not told yet
  size_t writers_;
  size_t writing_ = 0;         // groups being written, by writers or callers
  bool lastWasSingle_ = true;  // the last group a writer took held one entry
  bool stopping_ = false;
  bool writersEnded_ = false;
  // Last: they start once the rest is set up.
  std::thread teller_;
  std::vector<std::thread> threads_;
};
