/*
 * Counts each client's new links in a window that opens with its first Take, under one mutex, and
 * forgets ended windows at most once a minute.
 */
#include "service/link_quota.h"

namespace {

constexpr auto SweepInterval = std::chrono::minutes(1);

}  // namespace

LinkQuota::LinkQuota(std::uint64_t perWindow, Clock::duration window) : perWindow_(perWindow), window_(window) {}

std::optional<LinkQuota::Clock::duration> LinkQuota::Take(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ > SweepInterval) ForgetEndedWindows(now);
  auto [entry, fresh] = windows_.try_emplace(client, Window{now, 0});
  Window& window = entry->second;
  if (!fresh && now - window.start >= window_) window = Window{now, 0};
  // With a limit of 2 and an hour's window opened at 10:00, a third Take at 10:20 answers 40
  // minutes and counts nothing.
  if (window.used >= perWindow_) return window.start + window_ - now;
  ++window.used;
  return std::nullopt;
}

void LinkQuota::GiveBack(const std::string& client, Clock::time_point taken) {
  std::lock_guard lock(mutex_);
  const auto entry = windows_.find(client);
  // A link of a window that has since ended is nobody's to give back.
  if (entry == windows_.end() || taken < entry->second.start || entry->second.used == 0) return;
  --entry->second.used;
}

void LinkQuota::ForgetEndedWindows(Clock::time_point now) {
  lastSweep_ = now;
  std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start >= window_; });
}
