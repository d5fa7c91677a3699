// Guessing the admin password from one client: five wrong passwords within
// ten minutes make that client wait ten minutes before it may try again,
// the right password included.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

inline constexpr size_t SignInFailuresAllowed = 5;
inline constexpr std::chrono::minutes SignInFailureWindow{10};
inline constexpr std::chrono::minutes SignInLockout{10};
// Clients remembered at once; past it, those not locked out are forgotten first.
inline constexpr size_t MaxThrottledClients = 100000;

class SignInThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit SignInThrottle(Now now = Clock::now) : now_(std::move(now)) {}

  // How long `client` must still wait before it may try a password: zero
  // when it may now. Rounded up to whole seconds, for Retry-After.
  std::chrono::seconds WaitLeft(const std::string& client);

  // Counts a wrong password of `client`; answers whether it has now used
  // up its tries (the lockout starts).
  bool Failed(const std::string& client);

  // Forgets the wrong passwords of `client`, which has signed in.
  void Succeeded(const std::string& client);

 private:
  struct Record {
    std::deque<Clock::time_point> failures;  // within the window, oldest first
    Clock::time_point lockedUntil{};
  };
  void MakeRoom(Clock::time_point now);

  Now now_;
  std::mutex mutex_;
  std::map<std::string, Record> clients_;
};
