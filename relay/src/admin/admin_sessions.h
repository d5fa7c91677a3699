// The admin sessions of this relay process, in memory only: a restart
// signs everyone out, and a cookie made by another process is unknown
// here. The table keeps the SHA-256 of each session id, never the id
// itself, so that what it holds opens no session.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// A session ends after this long without a request.
inline constexpr std::chrono::hours AdminSessionIdle{12};
// Sessions held at once; signing in past it ends the one idle longest.
inline constexpr size_t MaxAdminSessions = 256;

class AdminSessions {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit AdminSessions(Now now = Clock::now) : now_(std::move(now)) {}

  struct Opened {
    std::string id;         // for the cookie: 256 random bits as 64 hex digits
    std::string csrfToken;  // for the forms: as many bits again
  };
  // A new session.
  Opened Open();

  // The form token of the session `id` if it is open and has not been idle
  // for AdminSessionIdle, which this request restarts; nothing otherwise
  // (an idle one is ended on the way).
  std::optional<std::string> Touch(const std::string& id);

  // Ends the session `id` (nothing when it is not open).
  void Close(const std::string& id);

  size_t OpenCount();

 private:
  struct Entry {
    std::string csrfToken;
    Clock::time_point lastSeen;
  };
  void DropIdle(Clock::time_point now);

  Now now_;
  std::mutex mutex_;
  std::map<std::string, Entry> sessions_;  // by the SHA-256 of the id, hex
};

// Whether `given` is `expected`, in a time that tells nothing of where they
// differ; an empty `expected` matches nothing.
bool TokensMatch(std::string_view expected, std::string_view given);
