// Waiting for what another process does, without a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Whether `condition` held within `bound`, asked every 20 ms.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
