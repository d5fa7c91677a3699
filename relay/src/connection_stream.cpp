/*
 * Moves the bytes of one client socket to and from cpp-httplib through a small read buffer.
 * Blocking waits go through WaitFor, which polls against a deadline, and bytes handed to the
 * parser are counted until the headers end. When a guard stops a read, the read returns -1 and a
 * flag tells why. BeginRequest has to come before each further request on a kept connection, or
 * the old deadline and count would go on. The socket is not closed here.
 */
#include "connection_stream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// For a family other than IPv4 and IPv6 the ip becomes empty and the port keeps the caller's
// value.
void AddressText(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, Clock::duration requestTimeout, size_t maxHeaderBytes)
    : sock_(sock), requestTimeout_(requestTimeout), maxHeaderBytes_(maxHeaderBytes) {
  BeginRequest();
}

// Leaves the buffer alone: it may already hold the start of the next request, sent right behind
// the last one.
void ConnectionStream::BeginRequest() {
  deadline_ = Clock::now() + requestTimeout_;
  inHeaders_ = true;
  headerBytes_ = 0;
  lineLength_ = 0;
  timedOut_ = false;
  headerTooLarge_ = false;
  closeAfterAnswer_ = false;
}

bool ConnectionStream::WaitFor(short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew each round, so an interrupted poll does not prolong the wait. Less than one
    // millisecond rounds down to 0 and counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut_ = true;
      return false;
    }
    pollfd entry{sock_, events, 0};
    // One poll lasts at most 60000 ms, which keeps the cast to int in range; a wait of 90 s takes
    // two rounds.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
    // Also true for an error or a hang-up, which the following recv or send then reports.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool ConnectionStream::AccountHeaderBytes(const char* bytes, size_t size) {
  for (size_t i = 0; i < size && inHeaders_; ++i) {
    if (++headerBytes_ > maxHeaderBytes_) {
      headerTooLarge_ = true;
      return false;
    }
    if (bytes[i] == '\n') {
      // A line feed after an empty line ends the headers. "GET / HTTP/1.1\r\n" has length 14, so
      // counting goes on; a following "\r\n" has length 0, since '\r' is not counted, and stops
      // it. Body bytes are therefore free of the cap.
      inHeaders_ = lineLength_ != 0;
      lineLength_ = 0;
    } else if (bytes[i] != '\r') {
      ++lineLength_;
    }
  }
  return true;
}

bool ConnectionStream::is_readable() const {
  // poll knows nothing of bytes already taken out of the socket, so the buffer is asked first.
  if (HasBufferedBytes()) return true;
  pollfd entry{sock_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

bool ConnectionStream::is_writable() const {
  pollfd entry{sock_, POLLOUT, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLERR | POLLHUP)) == 0;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (!HasBufferedBytes()) {
    if (!WaitFor(POLLIN, deadline_)) return -1;
    ssize_t got;
    do {
      got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
    } while (got < 0 && errno == EINTR);
    // 0 means the client has closed its side; the buffer stays empty in this case and on an error.
    if (got <= 0) return got;
    bufferStart_ = 0;
    bufferEnd_ = static_cast<size_t>(got);
  }
  const size_t count = std::min(size, bufferEnd_ - bufferStart_);
  std::memcpy(ptr, buffer_.data() + bufferStart_, count);
  bufferStart_ += count;
  // Counted when handed out, not when received, so bytes of a next request in the buffer are not
  // charged to this one.
  if (!AccountHeaderBytes(ptr, count)) return -1;
  return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  // Each piece of the answer gets a deadline of its own: a client that
  // reads nothing must not hold the worker either.
  if (!WaitFor(POLLOUT, Clock::now() + requestTimeout_)) return -1;
  ssize_t sent;
  do {
    // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
    // which ends the process by default. Fewer bytes than asked may go out; the caller gets the
    // number.
    sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressText(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressText(address, ip, port);
}
