// Thousands of raw client connections to one local port, all driven by one
// poll loop in the calling thread: slow, idle and stalled clients in the
// numbers an attacker would use, without a thread each.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SocketCrowd {
 public:
  using Clock = std::chrono::steady_clock;

  struct Member {
    int fd = -1;                      // -1 once closed by either side
    // When its present wait began: connected with its first bytes handed
    // over, or (after StartIdleAfterAnswer) its last answer arrived.
    Clock::time_point waitingSince;
    std::string unsent;               // bytes still waiting for room
    std::string received;             // everything the relay sent
    std::optional<Clock::time_point> firstByteAt;
    std::optional<Clock::time_point> closedAt;  // the relay ended it (FIN or reset)
    bool closedByUs = false;
  };

  // Members opened together: indexes first .. first + count - 1.
  struct Group {
    size_t first = 0;
    size_t count = 0;
  };

  explicit SocketCrowd(int port);
  ~SocketCrowd();
  SocketCrowd(const SocketCrowd&) = delete;
  SocketCrowd& operator=(const SocketCrowd&) = delete;

  // Opens `count` connections and sends `bytes` on each. Throws when a
  // connection cannot be made within a few seconds (refused, no
  // descriptors left).
  Group Open(size_t count, const std::string& bytes = "");
  // Queues `bytes` on an open member; what the kernel does not take now is
  // written as room appears while pumping. Ignored once it is closed.
  void Send(size_t index, const std::string& bytes);
  // Closes a member from the client's side.
  void Close(size_t index);

  // Reads, writes and notes closes until `done()` holds or `limit` has
  // passed; answers `done()`.
  bool PumpUntil(const std::function<bool()>& done, Clock::duration limit);
  void PumpFor(Clock::duration span);

  const Member& operator[](size_t index) const { return members_[index]; }
  size_t size() const { return members_.size(); }
  // Whether the relay has closed every member of `group`.
  bool AllClosed(Group group) const;
  // Whether every member of `group` has received at least one complete
  // answer.
  bool AllAnswered(Group group) const;
  // How many members of `group` are still open.
  size_t OpenCount(Group group) const;
  // Takes the first answer of each member of `group` as a finished
  // exchange: its bytes are dropped and its clock starts again at the moment
  // they arrived, as for a kept-alive connection waiting for its next
  // request.
  void StartIdleAfterAnswer(Group group);

 private:
  void Flush(Member& member);
  void Drain(Member& member, Clock::time_point now);

  int port_;
  std::vector<Member> members_;
};
