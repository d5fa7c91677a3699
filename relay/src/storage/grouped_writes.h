// Writes of many threads done in groups, as a database file's writer
// likes them: the first caller to find no group being written writes all
// that is queued by then in one go (one transaction, one flush), and the
// others sleep until theirs is done. A burst then costs a flush per group
// instead of one per write, and a lone write is done by its own caller at
// once, without a thread of its own.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <class Request, class Result>
class GroupedWrites {
 public:
  // Writes `requests` in one transaction and answers for each, in order;
  // throws when the transaction failed, and each of them throws that.
  using GroupWriter = std::function<std::vector<Result>(const std::vector<const Request*>& requests)>;

  explicit GroupedWrites(GroupWriter write) : write_(std::move(write)) {}

  Result Write(const Request& request) {
    Entry mine{&request};
    std::unique_lock lock(mutex_);
    queue_.push_back(&mine);
    while (!mine.done) {
      if (writing_) {
        written_.wait(lock);
        continue;
      }
      writing_ = true;
      std::vector<Entry*> group;
      group.swap(queue_);
      lock.unlock();
      WriteGroup(group);
      lock.lock();
      for (Entry* entry : group) entry->done = true;
      writing_ = false;
      written_.notify_all();
    }
    if (mine.failure) std::rethrow_exception(mine.failure);
    return std::move(*mine.result);
  }

 private:
  struct Entry {
    const Request* request;
    std::optional<Result> result = std::nullopt;
    std::exception_ptr failure = nullptr;
    bool done = false;
  };

  // Outside the lock: others queue the next group meanwhile.
  void WriteGroup(const std::vector<Entry*>& group) {
    std::vector<const Request*> requests;
    requests.reserve(group.size());
    for (const Entry* entry : group) requests.push_back(entry->request);
    try {
      std::vector<Result> results = write_(requests);
      for (size_t i = 0; i < group.size(); ++i) group[i]->result = std::move(results.at(i));
    } catch (...) {
      for (Entry* entry : group) entry->failure = std::current_exception();
    }
  }

  GroupWriter write_;
  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<Entry*> queue_;
  bool writing_ = false;
};
