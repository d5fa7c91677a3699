#include "limits/link_quota.h"

namespace {

constexpr auto SweepInterval = std::chrono::minutes(1);

}  // namespace

LinkQuota::LinkQuota(std::uint64_t perWindow, Clock::duration window, size_t maxClients)
    : perWindow_(perWindow), window_(window), windows_(maxClients) {}

std::optional<LinkQuota::Clock::duration> LinkQuota::Take(const std::string& client, Clock::time_point now,
                                                          std::uint64_t spare) {
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ > SweepInterval) ForgetEndedWindows(now);
  if (spare > 0) {
    // Refused so, a client's hour must not start: it starts with a new link.
    const Window* known = windows_.Find(client);
    const bool current = known != nullptr && now - known->start < window_;
    if ((current ? known->used : 0) + spare >= perWindow_) return current ? known->start + window_ - now : window_;
  }
  auto [window, fresh] = windows_.Use(client, Window{now, 0});
  if (!fresh && now - window.start >= window_) window = Window{now, 0};
  if (window.used >= perWindow_) return window.start + window_ - now;
  ++window.used;
  return std::nullopt;
}

void LinkQuota::GiveBack(const std::string& client, Clock::time_point taken) {
  std::lock_guard lock(mutex_);
  Window* window = windows_.Find(client);
  // A link of a window that has since ended is nobody's to give back.
  if (window == nullptr || taken < window->start || window->used == 0) return;
  --window->used;
}

void LinkQuota::ForgetEndedWindows(Clock::time_point now) {
  lastSweep_ = now;
  windows_.EraseIf([&](const Window& window) { return now - window.start >= window_; });
}
