// Waiting for what another thread or process does, without a fixed sleep:
// the one way the relay's tests wait.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Whether `condition` held within `bound`, asked once at once and then
// after each `between` (which may pump a crowd of connections instead of
// sleeping); asked once more at the bound, so that a condition met during
// the last pause counts.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound,
                      const std::function<void()>& between) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    between();
  }
}

// The same, asked every `every`; 0 only yields, for a state that lasts
// a moment.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound,
                      std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  return WaitUntil(condition, bound, [every] {
    if (every.count() == 0) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(every);
    }
  });
}
