/*
 * Refills a client's bucket by arithmetic on the time since its last use, with no timer, under one
 * mutex for all clients. Allow sweeps if a sweep is due, refills, then charges; Exhausted computes
 * the same refill without storing it.
 */
#include "limits/rate_limiter.h"

#include <algorithm>

namespace {

constexpr auto SweepInterval = std::chrono::seconds(60);

}  // namespace

RateLimiter::RateLimiter(double perSecond, double burst, size_t maxClients)
    : perSecond_(perSecond), capacity_(std::max(1.0, burst)), buckets_(maxClients) {}

bool RateLimiter::Allow(const std::string& client, Clock::time_point now, double cost) {
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ > SweepInterval) ForgetIdleClients(now);
  auto [bucket, fresh] = buckets_.Use(client, Bucket{capacity_, now});
  if (!fresh) {
    bucket.tokens = Refilled(bucket, now);
    // Never moves back: an earlier `now` would otherwise let the next call credit the same stretch
    // of time twice.
    bucket.updated = std::max(bucket.updated, now);
  }
  // With a capacity of 1000, a cost of 1500 passes only at 1000 tokens and leaves -500, which at
  // 200 a second takes 2.5 seconds to reach zero.
  if (bucket.tokens < std::min(cost, capacity_)) return false;
  bucket.tokens -= cost;
  return true;
}

bool RateLimiter::Exhausted(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const Bucket* bucket = buckets_.Find(client);
  return bucket != nullptr && Refilled(*bucket, now) < 1;
}

double RateLimiter::Refilled(const Bucket& bucket, Clock::time_point now) const {
  const double elapsed = std::max(0.0, std::chrono::duration<double>(now - bucket.updated).count());
  return std::min(capacity_, bucket.tokens + elapsed * perSecond_);
}

void RateLimiter::ForgetIdleClients(Clock::time_point now) {
  lastSweep_ = now;
  buckets_.EraseIf([&](const Bucket& bucket) {
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    return bucket.tokens + elapsed * perSecond_ >= capacity_;
  });
}
