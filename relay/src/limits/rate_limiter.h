// A token bucket per client: `perSecond` requests a second on average,
// bursts of up to `burst` at once.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "limits/client_table.h"
#include "limits/service_limits.h"

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `maxClients` buckets are kept; past them the one used longest
  // ago is forgotten, and its client starts again with a full bucket.
  RateLimiter(double perSecond, double burst, size_t maxClients = MaxTrackedClients);

  // Whether `client` may make `cost` more requests at `now` (a batch counts
  // as its lines); a refused request costs nothing. A cost above the burst
  // is let through once the bucket is full and leaves it in debt, so that
  // a batch larger than the burst is slowed, not refused for ever.
  bool Allow(const std::string& client, Clock::time_point now, double cost = 1);
  // Whether `client` has less than one request left at `now`; takes none.
  bool Exhausted(const std::string& client, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };

  // The tokens of `bucket` at `now`, up to the capacity; a `now` before
  // its last use (a thread that read the clock earlier) adds none.
  double Refilled(const Bucket& bucket, Clock::time_point now) const;
  // Drops the buckets that have refilled completely: they behave exactly
  // like new ones, and keeping them would let the map grow without end.
  void ForgetIdleClients(Clock::time_point now);

  double perSecond_;
  double capacity_;
  std::mutex mutex_;
  ClientTable<Bucket> buckets_;
  Clock::time_point lastSweep_;
};
