/*
 * Sleeps between runs on a condition variable, which lets the destructor cut a long interval
 * short.
 */
#include "core/periodic_task.h"

PeriodicTask::~PeriodicTask() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopWanted_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PeriodicTask::Start(std::chrono::milliseconds interval, std::function<void()> job) {
  thread_ = std::thread([this, interval, job = std::move(job)] {
    std::unique_lock lock(stopMutex_);
    for (;;) {
      // Unlocked during the job, so the destructor can set the flag meanwhile.
      lock.unlock();
      job();
      lock.lock();
      if (stopWanted_.wait_for(lock, interval, [this] { return stopping_; })) return;
    }
  });
}
