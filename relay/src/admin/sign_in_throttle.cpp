/*
 * Keeps a record per client under one mutex. WaitLeft only reads it, so the caller has to ask it
 * before checking a password, then report the outcome through Failed or Succeeded.
 */
#include "admin/sign_in_throttle.h"

#include <algorithm>

std::chrono::seconds SignInThrottle::WaitLeft(const std::string& client) {
  std::lock_guard lock(mutex_);
  const auto found = clients_.find(client);
  if (found == clients_.end()) return std::chrono::seconds(0);
  const Clock::time_point now = now_();
  if (found->second.lockedUntil <= now) return std::chrono::seconds(0);
  // Rounding up keeps a wait of 0.2 seconds from being told as zero.
  return std::chrono::ceil<std::chrono::seconds>(found->second.lockedUntil - now);
}

bool SignInThrottle::Failed(const std::string& client) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  // Only a client not yet known adds a record, so only then is room needed.
  if (!clients_.contains(client)) MakeRoom(now);
  Record& record = clients_[client];
  while (!record.failures.empty() && now - record.failures.front() >= SignInFailureWindow) record.failures.pop_front();
  record.failures.push_back(now);
  // Failures at minutes 0, 2, 4, 6 and 9 lock until 19; with the last at 11, the first has expired
  // and four remain.
  if (record.failures.size() < SignInFailuresAllowed) return false;
  record.failures.clear();
  record.lockedUntil = now + SignInLockout;
  return true;
}

void SignInThrottle::Succeeded(const std::string& client) {
  std::lock_guard lock(mutex_);
  clients_.erase(client);
}

// Locked clients survive both passes, so a full map never ends a lockout early.
void SignInThrottle::MakeRoom(Clock::time_point now) {
  if (clients_.size() < MaxThrottledClients) return;
  std::erase_if(clients_, [now](const auto& entry) {
    const Record& record = entry.second;
    return record.lockedUntil <= now &&
           (record.failures.empty() || now - record.failures.back() >= SignInFailureWindow);
  });
  // Still full: those not locked out go, whatever they tried lately.
  if (clients_.size() >= MaxThrottledClients) {
    std::erase_if(clients_, [now](const auto& entry) { return entry.second.lockedUntil <= now; });
  }
}
