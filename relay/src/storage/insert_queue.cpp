/*
 * Carries entries from callers through queue_ to the writer threads and back. Entries of Insert
 * live on their callers' stacks and are released by semaphore; those of InsertLater live on the
 * heap and pass through toTell_ to the teller thread, which frees them. One mutex guards the
 * queues, counts and flags, and it is let go during a write and during the calls of done, so that
 * new entries can queue meanwhile.
 */
#include "storage/insert_queue.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <semaphore>

#include "core/relay_log.h"

// Whether done is set tells the two kinds of entry apart. The semaphore makes an entry impossible
// to copy or move, so links can safely view own.
struct InsertQueue::Entry {
  explicit Entry(std::span<const StoredLink> toInsert) : links(toInsert) {}
  // One handed over: the entry holds its link and is told, not woken.
  Entry(StoredLink link, LinkStore::InsertDone toTell) : own(std::move(link)), links(&own, 1), done(std::move(toTell)) {}

  StoredLink own;
  std::span<const StoredLink> links;
  LinkStore::InsertDone done;  // set for an entry handed over
  std::vector<InsertResult> results;  // one per link, once written
  std::exception_ptr failure;         // why the whole group failed, if it did
  std::binary_semaphore written{0};
  Entry* wakes[2] = {nullptr, nullptr};  // entries of the same group this one's caller wakes
};

// At least one writer is kept, since with none no queued entry would ever be taken.
InsertQueue::InsertQueue(GroupWriter write, size_t writers)
    : write_(std::move(write)), writers_(std::max<size_t>(1, writers)) {
  teller_ = std::thread([this] { Tell(); });
  threads_.reserve(writers_);
  for (size_t i = 0; i < writers_; ++i) threads_.emplace_back([this] { Run(); });
}

// The writers are joined before writersEnded_ is set: the teller may end only once nobody can add
// to toTell_, or the last answers would stay untold.
InsertQueue::~InsertQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  {
    std::lock_guard lock(mutex_);
    writersEnded_ = true;
  }
  toTellQueued_.notify_one();
  teller_.join();
}

std::vector<InsertResult> InsertQueue::Insert(std::span<const StoredLink> links) {
  Entry mine{links};
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    // Only Run sets lastWasSingle_, so after a group of several entries inserts keep queueing
    // until a writer takes a group of one. The slot is claimed under the same lock as this test,
    // which keeps callers and writer threads together within writers_.
    if (writing_ < writers_ && queue_.empty() && lastWasSingle_) {
      ++writing_;
      ++groups_;
      lock.unlock();
      return WriteOne(links);
    }
    queue_.push_back(&mine);
    // With every writer busy, the first to end looks at the queue.
    wake = writing_ < writers_;
  }
  if (wake) queued_.notify_one();
  mine.written.acquire();
  // Done before a failure is rethrown, as the callers further down the tree would otherwise sleep
  // on.
  for (Entry* entry : mine.wakes) {
    if (entry != nullptr) entry->written.release();
  }
  if (mine.failure) std::rethrow_exception(mine.failure);
  return std::move(mine.results);
}

void InsertQueue::InsertLater(StoredLink link, LinkStore::InsertDone done) {
  auto entry = std::make_unique<Entry>(std::move(link), std::move(done));
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // Ownership goes with the plain pointer until WriteGroup takes it back into a unique_ptr.
    queue_.push_back(entry.release());
    ++handedOver_;
    wake = writing_ < writers_;
  }
  if (wake) queued_.notify_one();
}

void InsertQueue::AwaitHandedOver() {
  std::unique_lock lock(mutex_);
  told_.wait(lock, [this] { return handedOver_ == 0; });
}

std::vector<InsertResult> InsertQueue::WriteOne(std::span<const StoredLink> links) {
  std::vector<const StoredLink*> pointers;
  for (const StoredLink& link : links) pointers.push_back(&link);
  // Gives back the slot Insert claimed, on failure too. With one writer, an entry queued during
  // this write sent no notice because the slot was busy, so the notice has to come from here.
  const auto done = [this] {
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      --writing_;
      queued = !queue_.empty();
    }
    if (queued) queued_.notify_one();
  };
  std::vector<InsertResult> results;
  try {
    results = Write(pointers);
  } catch (...) {
    done();
    throw;
  }
  done();
  return results;
}

// WriteGroup catches StorageError alone and relies on this conversion to reach its releases. The
// plain rethrow keeps the derived type, so a StorageUnreachable arrives as one.
std::vector<InsertResult> InsertQueue::Write(const std::vector<const StoredLink*>& links) {
  try {
    return write_(links);
  } catch (const StorageError&) {
    throw;
  } catch (const std::exception& error) {
    // Any failure, not only the store's, is the store's to its callers.
    throw StorageError(error.what());
  }
}

InsertQueue::Figures InsertQueue::figures() const {
  std::lock_guard lock(mutex_);
  return {groups_, queue_.size(), writers_};
}

void InsertQueue::Run() {
  // Named for top and perf, which show threads by name.
  pthread_setname_np(pthread_self(), "link writer");
  std::vector<Entry*> group;
  std::unique_lock lock(mutex_);
  for (;;) {
    // A queue with entries is served even while stopping; only an empty one lets the thread end.
    // The test comes before any sleep, so entries queued without notice while all slots were busy
    // are found when a writer returns here.
    queued_.wait(lock, [this] { return queue_.empty() ? stopping_ : writing_ < writers_; });
    if (queue_.empty()) return;
    group.clear();
    group.swap(queue_);
    ++groups_;
    ++writing_;
    lastWasSingle_ = group.size() == 1;
    lock.unlock();
    WriteGroup(group);
    lock.lock();
    --writing_;
  }
}

void InsertQueue::WriteGroup(const std::vector<Entry*>& group) {
  std::vector<const StoredLink*> links;
  for (const Entry* entry : group) {
    for (const StoredLink& link : entry->links) links.push_back(&link);
  }
  std::vector<InsertResult> results;
  std::exception_ptr failure;
  // Every caller must be released, whatever failed.
  try {
    results = Write(links);
    // Too few results would send the slices below past the end, so a wrong count fails the whole
    // group.
    if (results.size() != links.size()) throw StorageError("a group of inserts was answered in part");
  } catch (const StorageError&) {
    failure = std::current_exception();
  }
  size_t next = 0;
  std::vector<Entry*> waiting;  // entries whose callers sleep
  std::vector<std::unique_ptr<Entry>> handedOver;
  for (Entry* entry : group) {
    if (failure) {
      entry->failure = failure;
    } else {
      // Entries of 1, 3 and 2 links take results 0, 1 to 3, and 4 to 5.
      const auto first = results.begin() + static_cast<std::ptrdiff_t>(next);
      entry->results.assign(std::make_move_iterator(first),
                            std::make_move_iterator(first + static_cast<std::ptrdiff_t>(entry->links.size())));
    }
    next += entry->links.size();
    if (entry->done) {
      handedOver.emplace_back(entry);
    } else {
      waiting.push_back(entry);
    }
  }
  // Lays the sleeping callers out as a binary tree: of five, entry 0 wakes 1 and 2, and entry 1
  // wakes 3 and 4.
  for (size_t i = 0; i < waiting.size(); ++i) {
    for (size_t child = 0; child < 2; ++child) {
      const size_t at = 2 * i + 1 + child;
      waiting[i]->wakes[child] = at < waiting.size() ? waiting[at] : nullptr;
    }
  }
  // Entries live on their callers' stacks: none is touched after its
  // release, and the first one's caller releases the rest.
  if (!waiting.empty()) waiting.front()->written.release();
  if (handedOver.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& entry : handedOver) toTell_.push_back(entry.release());
  }
  toTellQueued_.notify_one();
}

void InsertQueue::Tell() {
  pthread_setname_np(pthread_self(), "link answers");
  std::vector<Entry*> told;
  std::unique_lock lock(mutex_);
  for (;;) {
    toTellQueued_.wait(lock, [this] { return !toTell_.empty() || writersEnded_; });
    if (toTell_.empty()) return;
    told.clear();
    told.swap(toTell_);
    // Without the lock held, a done may itself call InsertLater.
    lock.unlock();
    for (Entry* written : told) {
      const std::unique_ptr<Entry> entry(written);
      try {
        // An entry handed over has exactly one link, so without a failure there is one result to
        // take.
        entry->done(entry->failure, entry->failure ? InsertResult{} : entry->results.front());
      } catch (const std::exception& error) {
        // Its caller's fault; the others are told all the same.
        LogLine(std::string("the answer to a stored link failed: ") + error.what());
      }
    }
    lock.lock();
    // Lowered only after the calls, so that AwaitHandedOver waits for answers given, not merely
    // written. The entries are freed by now; only their number is used.
    handedOver_ -= told.size();
    told_.notify_all();
  }
}
