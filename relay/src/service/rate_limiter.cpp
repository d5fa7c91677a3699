/*
 * Keeps a token bucket per client that starts full, refills with time up to its capacity and pays
 * for what it allows.
 */
#include "service/rate_limiter.h"

#include <algorithm>

namespace {

constexpr auto SweepInterval = std::chrono::seconds(60);

}  // namespace

RateLimiter::RateLimiter(double perSecond, double burst) : perSecond_(perSecond), capacity_(std::max(1.0, burst)) {}

bool RateLimiter::Allow(const std::string& client, Clock::time_point now, double cost) {
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ > SweepInterval) ForgetIdleClients(now);
  auto [entry, fresh] = buckets_.try_emplace(client, Bucket{capacity_, now});
  Bucket& bucket = entry->second;
  if (!fresh) {
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.tokens = std::min(capacity_, bucket.tokens + std::max(0.0, elapsed) * perSecond_);
    bucket.updated = std::max(bucket.updated, now);
  }
  // A cost above the capacity needs just a full bucket and leaves it in debt: a capacity of 10 and
  // a cost of 25 leave -15.
  if (bucket.tokens < std::min(cost, capacity_)) return false;
  bucket.tokens -= cost;
  return true;
}

void RateLimiter::ForgetIdleClients(Clock::time_point now) {
  lastSweep_ = now;
  // A bucket full again by now equals a new one, so forgetting it changes no answer.
  std::erase_if(buckets_, [&](const auto& entry) {
    const double elapsed = std::chrono::duration<double>(now - entry.second.updated).count();
    return entry.second.tokens + elapsed * perSecond_ >= capacity_;
  });
}
