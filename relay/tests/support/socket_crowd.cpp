/*
 * Keeps many client sockets to one loopback port in a vector and serves them from the caller's
 * thread. Open and Send put bytes into a member's unsent buffer and Flush writes what the kernel
 * takes at once; the remainder, and what the relay answers, moves while PumpUntil or PumpFor runs.
 * The group queries look at recorded state and do no I/O, so a close or an answer from the relay
 * shows there after the next pumping.
 */
#include "socket_crowd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "raw_http.h"

namespace {

// A blocking connect bounded by SO_SNDTIMEO (which Linux applies to
// connect), then non-blocking for the poll loop. A full accept queue shows
// as a slow connect, not a lost one.
int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const timeval connectLimit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connectLimit, sizeof connectLimit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close may overwrite errno, so the reason is saved first.
    const int error = errno;
    ::close(fd);
    throw std::runtime_error(std::string("connect: ") + std::strerror(error));
  }
  // Drain reads until EAGAIN; on a blocking socket it would hang at the first quiet connection.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace

SocketCrowd::SocketCrowd(int port) : port_(port) {}

SocketCrowd::~SocketCrowd() {
  for (Member& member : members_) {
    if (member.fd >= 0) ::close(member.fd);
  }
}

SocketCrowd::Group SocketCrowd::Open(size_t count, const std::string& bytes) {
  // With 5 members and a count of 3 the group is {5, 3}, indexes 5 to 7. Closed members stay in
  // the vector, so indexes remain valid.
  const Group group{members_.size(), count};
  members_.reserve(members_.size() + count);
  for (size_t i = 0; i < count; ++i) {
    Member member;
    member.fd = ConnectTo(port_);
    member.unsent = bytes;
    Flush(member);
    member.waitingSince = Clock::now();
    members_.push_back(std::move(member));
  }
  return group;
}

void SocketCrowd::Send(size_t index, const std::string& bytes) {
  Member& member = members_[index];
  if (member.fd < 0) return;
  member.unsent += bytes;
  Flush(member);
}

void SocketCrowd::Close(size_t index) {
  Member& member = members_[index];
  if (member.fd < 0) return;
  ::close(member.fd);
  // The kernel may hand the same number to the next socket, so -1 keeps the old one from being
  // polled or closed again.
  member.fd = -1;
  member.closedByUs = true;
}

void SocketCrowd::Flush(Member& member) {
  while (!member.unsent.empty()) {
    // Without MSG_NOSIGNAL a connection the relay has reset would raise SIGPIPE and end the test
    // process.
    const ssize_t n = ::send(member.fd, member.unsent.data(), member.unsent.size(), MSG_NOSIGNAL);
    if (n > 0) {
      member.unsent.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    } else {
      // The relay has stopped reading for good; what it answered is still
      // there to read.
      member.unsent.clear();
    }
  }
}

void SocketCrowd::Drain(Member& member, Clock::time_point now) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(member.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      if (!member.firstByteAt) member.firstByteAt = now;
      member.received.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // End of stream or a reset: either way the relay let go.
    member.closedAt = now;
    ::close(member.fd);
    member.fd = -1;
    return;
  }
}

bool SocketCrowd::PumpUntil(const std::function<bool()>& done, Clock::duration limit) {
  const auto giveUp = Clock::now() + limit;
  std::vector<pollfd> entries;
  std::vector<size_t> indexes;
  while (!done()) {
    // done() has just been asked, so a zero limit still gives it one chance; less than a
    // millisecond left rounds to 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
    if (left <= 0) return false;
    entries.clear();
    indexes.clear();
    // Rebuilt each round, as done() may open, send or close. Closed members are skipped, so
    // indexes maps back: with member 0 closed, entries[0] belongs to member 1.
    for (size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].fd < 0) continue;
      const short events = static_cast<short>(POLLIN | (members_[i].unsent.empty() ? 0 : POLLOUT));
      entries.push_back({members_[i].fd, events, 0});
      indexes.push_back(i);
    }
    // Short waits, so that `done` is looked at often even when it depends
    // on other threads.
    const int ready = ::poll(entries.data(), entries.size(), static_cast<int>(std::min<long long>(left, 20)));
    if (ready <= 0) continue;
    const auto now = Clock::now();
    for (size_t k = 0; k < entries.size(); ++k) {
      Member& member = members_[indexes[k]];
      // Flush never closes the descriptor, so Drain can still use it when both events came.
      if (entries[k].revents & POLLOUT) Flush(member);
      if (entries[k].revents & (POLLIN | POLLHUP | POLLERR)) Drain(member, now);
    }
  }
  return true;
}

void SocketCrowd::PumpFor(Clock::duration span) {
  PumpUntil([] { return false; }, span);
}

// A member closed through Close counts as well, and an empty group gives true.
bool SocketCrowd::AllClosed(Group group) const {
  for (size_t i = group.first; i < group.first + group.count; ++i) {
    if (!members_[i].closedAt && !members_[i].closedByUs) return false;
  }
  return true;
}

bool SocketCrowd::AllAnswered(Group group) const {
  for (size_t i = group.first; i < group.first + group.count; ++i) {
    if (ParseAnswers(members_[i].received).empty()) return false;
  }
  return true;
}

size_t SocketCrowd::OpenCount(Group group) const {
  size_t open = 0;
  for (size_t i = group.first; i < group.first + group.count; ++i) open += members_[i].fd >= 0 ? 1 : 0;
  return open;
}

void SocketCrowd::StartIdleAfterAnswer(Group group) {
  for (size_t i = group.first; i < group.first + group.count; ++i) {
    Member& member = members_[i];
    // Copied before the reset below; a member without an answer keeps its old start.
    if (member.firstByteAt) member.waitingSince = *member.firstByteAt;
    member.received.clear();
    member.firstByteAt.reset();
  }
}
