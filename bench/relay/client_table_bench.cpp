// What the per-client tables of the rate limit and the quota cost: a
// million distinct clients of each kind (an IPv4 address, an IPv6 /64, an
// unreadable X-Forwarded-For entry of 8 KB) go through both, once with room
// for all of them and once with the relay's own bound. Prints the heap the
// tables hold, from malloc's own count.
#include <malloc.h>

#include <cstdio>
#include <functional>
#include <string>

#include "addresses/client_key.h"
#include "addresses/forwarded_client.h"
#include "limits/link_quota.h"
#include "limits/rate_limiter.h"
#include "limits/service_limits.h"

namespace {

constexpr int Clients = 1000000;

size_t HeapInUse() { return mallinfo2().uordblks; }

std::string Ipv4Client(int i) {
  return ClientKey("10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 0xff) + "." +
                   std::to_string(i & 0xff));
}

std::string Ipv6Client(int i) {
  char address[64];
  std::snprintf(address, sizeof address, "2001:db8:%x:%x::1", i >> 16, i & 0xffff);
  return ClientKey(address);
}

std::string UnreadableClient(int i) {
  static const std::string filler(8000, 'z');
  return ForwardedClient("127.0.0.1", std::to_string(i) + filler, {"127.0.0.1"});
}

void Measure(const char* kind, const std::function<std::string(int)>& client, size_t capacity) {
  const size_t before = HeapInUse();
  {
    RateLimiter limiter(200, 1000, capacity);
    LinkQuota quota(100000, std::chrono::hours(1), capacity);
    const auto now = RateLimiter::Clock::now();
    for (int i = 0; i < Clients; ++i) {
      const std::string key = client(i);
      limiter.Allow(key, now);
      quota.Take(key, now);
    }
    const size_t held = HeapInUse() - before;
    std::printf("%-28s room for %7zu: %7.1f MB for both tables, %5.0f bytes a client kept\n", kind, capacity,
                held / 1e6, static_cast<double>(held) / static_cast<double>(std::min<size_t>(capacity, Clients)));
  }
}

}  // namespace

int main() {
  std::printf("a million distinct clients through the rate limit and the quota\n");
  for (const size_t capacity : {static_cast<size_t>(Clients), MaxTrackedClients}) {
    Measure("IPv4 addresses", Ipv4Client, capacity);
    Measure("IPv6 /64s", Ipv6Client, capacity);
    Measure("unreadable entries of 8 KB", UnreadableClient, capacity);
  }
}
