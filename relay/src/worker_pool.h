// A fixed number of worker threads for cpp-httplib; each serves one
// connection at a time. It also tells how many connections wait for a
// worker, so that a busy worker can end keep-alive instead of idling on a
// quiet client while others queue.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool : public httplib::TaskQueue {
 public:
  explicit WorkerPool(size_t threads);
  ~WorkerPool() override;

  void enqueue(std::function<void()> job) override;
  // Lets the queued jobs finish, then joins the threads.
  void shutdown() override;

  size_t Waiting() const { return waiting_.load(std::memory_order_relaxed); }

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<size_t> waiting_{0};
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
