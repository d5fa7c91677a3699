// The access log: lines handed over by the I/O threads and written by a
// thread of its own, so that a slow or full disk never holds up an
// answer. Reopen() makes it write to a new file of the same name, as
// logrotate's rename-then-signal expects.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/failure_run_log.h"

class AccessLog {
 public:
  // Appends to the file at `path`, created if missing; "-" writes to
  // standard output. Throws std::runtime_error when the file cannot be
  // opened.
  explicit AccessLog(const std::string& path);
  // Writes every line handed over, then closes.
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Queues `line` (ending in a newline); never waits for the disk. When
  // the writer is far behind, the line is dropped and counted instead, as
  // are the lines of a write that fails.
  void Write(std::string line);
  // The lines queued so far go to the file now open; those after, to the
  // file then found at the path.
  void Reopen();

 private:
  void Run();
  void WriteOut(const std::string& text);
  void OpenAgain();

  std::string path_;
  int fd_ = -1;
  bool ownsFd_ = false;
  // A full disk fails every write: told once, then once a minute.
  FailureRunLog writeFailures_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> queue_;
  bool reopenWanted_ = false;
  bool stopping_ = false;
  std::thread writer_;  // last: it runs on everything above
};
