/*
 * Plays an HTTP server that answers each complete request header with a numbered link after a
 * fixed delay. One thread accepts connections and gives each its own answering thread, so the
 * delays run side by side. All of them check stopping_ between short waits, which lets the
 * destructor join them soon.
 */
#include "slow_upstream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "free_port.h"

namespace {

// Polls in short steps so that the destructor is never kept waiting.
constexpr int StepMilliseconds = 50;

}  // namespace

SlowUpstream::SlowUpstream(std::chrono::milliseconds delay) : delay_(delay) {
  listener_ = ListenOnLoopback(64, port_);
  if (listener_ < 0) throw std::runtime_error("cannot listen for the slow upstream");
  accepting_ = std::thread([this] { Accept(); });
}

SlowUpstream::~SlowUpstream() {
  stopping_ = true;
  // The accepting thread is joined first: after that nothing adds to answering_, so the loop can
  // walk it without the lock.
  accepting_.join();
  for (std::thread& thread : answering_) thread.join();
  ::close(listener_);
}

void SlowUpstream::Accept() {
  while (!stopping_) {
    pollfd entry{listener_, POLLIN, 0};
    // A timeout leads back to the check of stopping_; a blocking accept would not notice it.
    if (::poll(&entry, 1, StepMilliseconds) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    answering_.emplace_back([this, fd] { Answer(fd); });
  }
}

void SlowUpstream::Answer(int fd) {
  std::string request;
  char buffer[4096];
  while (!stopping_ && request.find("\r\n\r\n") == std::string::npos) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, StepMilliseconds) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  // The blank line after the headers is enough for an answer; a body is not waited for. A
  // connection that closes earlier gets none and does not raise the count.
  if (request.find("\r\n\r\n") != std::string::npos) {
    const std::string link = "https://up.example/" + std::to_string(++received_);
    const auto answerAt = std::chrono::steady_clock::now() + delay_;
    // The delay counts from the end of the headers. Stopping cuts it short, and the answer is then
    // sent early.
    while (!stopping_ && std::chrono::steady_clock::now() < answerAt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(link.size()) + "\r\nConnection: close\r\n\r\n" + link;
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  ::close(fd);
}
