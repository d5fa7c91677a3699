// A plain-text shortener API on 127.0.0.1 that takes its time: every request
// is answered, after `delay`, with a link of its own
// ("https://up.example/1", "/2", ...). A relay whose posts wait on it has
// work in progress for as long as the test wants.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

class SlowUpstream {
 public:
  explicit SlowUpstream(std::chrono::milliseconds delay);
  ~SlowUpstream();
  SlowUpstream(const SlowUpstream&) = delete;
  SlowUpstream& operator=(const SlowUpstream&) = delete;

  int port() const { return port_; }
  // Requests whose head has arrived so far.
  size_t Received() const { return received_; }

 private:
  void Accept();
  void Answer(int fd);

  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<size_t> received_ = 0;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::vector<std::thread> answering_;
  std::thread accepting_;
};
