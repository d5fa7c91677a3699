// New links per client and hour. Each client's hour begins with its first
// new link; past the quota its new addresses wait for that hour to end,
// which the refusal tells, while links it already has still answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "limits/client_table.h"
#include "limits/service_limits.h"

class LinkQuota {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `maxClients` windows are kept; past them the one used longest
  // ago is forgotten, and its client starts a new window.
  explicit LinkQuota(std::uint64_t perWindow, Clock::duration window = std::chrono::hours(1),
                     size_t maxClients = MaxTrackedClients);

  // Counts one new link for `client` at `now`: nothing when it is within
  // the quota with `spare` more links left beside it, otherwise how long
  // until the client's window ends (and nothing is counted).
  std::optional<Clock::duration> Take(const std::string& client, Clock::time_point now, std::uint64_t spare = 0);
  // Gives back a link taken at `taken` that was not stored after all (the
  // address was there already, or the store failed).
  void GiveBack(const std::string& client, Clock::time_point taken);

 private:
  struct Window {
    Clock::time_point start;
    std::uint64_t used;
  };

  // Drops the windows that have ended: they behave exactly like no window,
  // and keeping them would let the map grow without end.
  void ForgetEndedWindows(Clock::time_point now);

  std::uint64_t perWindow_;
  Clock::duration window_;
  std::mutex mutex_;
  ClientTable<Window> windows_;
  Clock::time_point lastSweep_;
};
