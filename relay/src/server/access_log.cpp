#include "server/access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/relay_log.h"
#include "metrics/relay_metrics.h"

namespace {

// About 15 MB of lines waiting: minutes of a busy relay's requests.
constexpr size_t MaxQueuedLines = 100000;

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

}  // namespace

AccessLog::AccessLog(const std::string& path)
    : path_(path), writeFailures_("cannot write the access log " + (path == "-" ? "to standard output" : path), LogLine) {
  if (path_ == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = OpenForAppend(path_);
    if (fd_ < 0) throw std::runtime_error("cannot open access log " + path_ + ": " + std::strerror(errno));
    ownsFd_ = true;
  }
  writer_ = std::thread([this] { Run(); });
}

AccessLog::~AccessLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
  if (ownsFd_) ::close(fd_);
}

void AccessLog::Write(std::string line) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= MaxQueuedLines) {
      Metrics().accessLogDropped.Add({});
      return;
    }
    wasEmpty = queue_.empty();
    queue_.push_back(std::move(line));
  }
  // A writer with lines in hand has been woken already.
  if (wasEmpty) wake_.notify_one();
}

void AccessLog::Reopen() {
  {
    std::lock_guard lock(mutex_);
    reopenWanted_ = true;
  }
  wake_.notify_one();
}

void AccessLog::Run() {
  // The queue and this list trade places and keep their room from one
  // hand-over to the next, so that a busy relay queues its lines without
  // growing a new list each time.
  std::vector<std::string> lines;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || reopenWanted_ || !queue_.empty(); });
    lines.clear();
    lines.swap(queue_);
    const bool reopen = reopenWanted_;
    reopenWanted_ = false;
    const bool stop = stopping_;
    lock.unlock();
    std::string text;
    for (const std::string& line : lines) text += line;
    WriteOut(text);
    if (reopen) OpenAgain();
    lock.lock();
    if (stop && queue_.empty()) return;
  }
}

void AccessLog::WriteOut(const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // A line written in part is lost as well.
      const auto lost = std::count(text.begin() + static_cast<std::ptrdiff_t>(written), text.end(), '\n');
      Metrics().accessLogDropped.Add({}, static_cast<std::uint64_t>(lost));
      writeFailures_.Occurred(std::string(std::strerror(error)) + ", " + std::to_string(lost) + " lines lost",
                              FailureRunLog::Clock::now());
      return;
    }
    written += static_cast<size_t>(n);
  }
  if (!text.empty()) writeFailures_.Ended(FailureRunLog::Clock::now());
}

void AccessLog::OpenAgain() {
  if (!ownsFd_) return;
  const int fd = OpenForAppend(path_);
  if (fd < 0) {
    LogLine("cannot reopen the access log " + path_ + ", writing on to the old file: " + std::strerror(errno));
    return;
  }
  ::close(fd_);
  fd_ = fd;
}
