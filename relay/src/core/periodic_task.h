// A job run on a thread of its own: at once, then every interval, until
// the task is destroyed, which waits for a run in progress and starts no
// other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PeriodicTask {
 public:
  PeriodicTask() = default;
  ~PeriodicTask();
  PeriodicTask(const PeriodicTask&) = delete;
  PeriodicTask& operator=(const PeriodicTask&) = delete;

  // Starts running `job`; call it once.
  void Start(std::chrono::milliseconds interval, std::function<void()> job);

 private:
  std::mutex stopMutex_;
  std::condition_variable stopWanted_;
  bool stopping_ = false;
  std::thread thread_;
};
