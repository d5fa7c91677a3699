// What a blocklist costs the relay: reading a list file as the relay does
// at start and on SIGHUP (read, parse, build the set, publish it), a
// lookup of a host and the names above it as every redirect makes one,
// and the whole answer to a redirect of a cached link (routes, service,
// cache) without and with the list, in turns, in one process: figures a
// busy machine disturbs less than wrk's.
//   blocklist_bench FILE [LOOKUPS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/relay_config.h"
#include "routes/relay_routes.h"
#include "takedowns/host_blocklist.h"
#include "takedowns/takedown_watch.h"
#include "takedowns/takedowns.h"
#include "wiring/backend_setup.h"
#include "wiring/engine_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int RedirectRounds = 7;
constexpr long RedirectsPerRound = 300000;

// Nanoseconds per redirect of `codes` answered at once by `routes`.
double RedirectNanoseconds(RelayRoutes& routes, const std::vector<std::string>& codes) {
  long redirects = 0;
  const auto start = Clock::now();
  for (long i = 0; i < RedirectsPerRound; ++i) {
    const std::string target = "/" + codes[i % codes.size()];
    const RelayRequest request{"GET", target, PathOfTarget(target), "", "", "127.0.0.1", ""};
    const auto answer = routes.AnswerWithoutWaiting(request, routes.Match(request));
    if (answer && answer->status == 301) ++redirects;
  }
  const double ns = MillisecondsSince(start) * 1e6 / RedirectsPerRound;
  if (redirects != RedirectsPerRound) std::fprintf(stderr, "only %ld of the redirects redirected\n", redirects);
  return ns;
}

void CompareRedirects(const Takedowns& listed) {
  char folder[] = "/tmp/blocklist-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  RelayConfig config;
  config.databasePath = std::string(folder) + "/links.db";
  config.syncMode = SyncMode::Normal;
  const auto store = OpenCachedLinks(*OpenEngine(config, EngineAccess::Create), config);
  Takedowns none;
  const RelayService::Now now = RelayService::Clock::now;
  RelayService plainService(*store, MakeBackends(config, *store), config.OwnHosts(), {}, nullptr, now, &none);
  RelayService listedService(*store, MakeBackends(config, *store), config.OwnHosts(), {}, nullptr, now, &listed);
  RelayRoutes plain(plainService, {});
  RelayRoutes withList(listedService, {});
  std::vector<std::string> codes;
  for (int i = 0; i < 1000; ++i) {
    const auto link = plainService.Shorten("url=http%3A%2F%2Fwww.shop" + std::to_string(i) + ".example.cn%2Fpage&type=t.cn",
                                           "127.0.0.1");
    if (!link.ok()) return;
    codes.push_back(link.value().substr(link.value().rfind('/') + 1));
  }
  std::vector<double> without, with, ratios;
  for (int round = 0; round < RedirectRounds; ++round) {
    // The first of a round alternates, so that a change of the machine's
    // load falls on both alike.
    double a = 0, b = 0;
    if (round % 2 == 0) {
      a = RedirectNanoseconds(plain, codes);
      b = RedirectNanoseconds(withList, codes);
    } else {
      b = RedirectNanoseconds(withList, codes);
      a = RedirectNanoseconds(plain, codes);
    }
    without.push_back(a);
    with.push_back(b);
    ratios.push_back(a / b);
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("redirect answered at once: %.0f ns without the list, %.0f ns with it (medians of %d rounds); "
              "speed with it against without, median of the rounds: %.3f\n",
              median(without), median(with), RedirectRounds, median(ratios));
  std::remove(config.databasePath.c_str());
  std::remove((config.databasePath + "-wal").c_str());
  std::remove((config.databasePath + "-shm").c_str());
  rmdir(folder);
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
  TakedownWatch watch(takedowns, nullptr, {BlocklistFile{file}});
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
  for (long i = 0; i < lookups; ++i) listed += takedowns.ListReasonOf(hosts[i % hosts.size()]) != nullptr ? 1 : 0;
  const double lookupMs = MillisecondsSince(lookupStart);
  std::printf("blocklist lookup: %ld lookups in %.0f ms, %.0f ns each (%ld listed)\n", lookups, lookupMs,
              lookupMs * 1e6 / static_cast<double>(lookups), listed);
  CompareRedirects(takedowns);
  return 0;
}
