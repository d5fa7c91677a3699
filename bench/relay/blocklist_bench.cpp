// What a blocklist costs the relay: reading a list file as the relay does
// at start and on SIGHUP (read, parse, build the set, publish it), and a
// lookup of a host and the names above it as every redirect makes one.
//   blocklist_bench FILE [LOOKUPS]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "service/host_blocklist.h"
#include "service/takedown_watch.h"
#include "service/takedowns.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: blocklist_bench FILE [LOOKUPS]\n");
    return 2;
  }
  const std::string file = argv[1];
  const long lookups = argc > 2 ? std::stol(argv[2]) : 2000000;

  Takedowns takedowns;
  TakedownWatch watch(takedowns, nullptr, {file});
  const auto start = Clock::now();
  const std::string failure = watch.LoadAtStart();
  const double loadMs = MillisecondsSince(start);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  std::printf("blocklist load: %zu hosts in %.0f ms\n", takedowns.HostCount(), loadMs);

  // Hosts like a redirect's: three labels, unlisted, so that every name
  // above them is looked up too.
  std::vector<std::string> hosts;
  for (int i = 0; i < 1000; ++i) hosts.push_back("www.shop" + std::to_string(i) + ".example.cn");
  long listed = 0;
  const auto lookupStart = Clock::now();
  for (long i = 0; i < lookups; ++i) listed += takedowns.HostListed(hosts[i % hosts.size()]) ? 1 : 0;
  const double lookupMs = MillisecondsSince(lookupStart);
  std::printf("blocklist lookup: %ld lookups in %.0f ms, %.0f ns each (%ld listed)\n", lookups, lookupMs,
              lookupMs * 1e6 / static_cast<double>(lookups), listed);
  return 0;
}
