// Throughput of the stores themselves, without HTTP: minting new links (a
// pair lookup, then an insert), and finding the address of a known code
// from the database and from the in-memory cache, each with 1, 8 and 32
// threads for a fixed time; then a bulk page's 1,000 new addresses one by
// one and as one batch, and a flush of 10,000 visit counts, on one thread.
// Prints one table row per run.
// Usage: relay_store_bench DB [SECONDS]   (DB: a file or a postgresql:// URI)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/utc_time.h"
#include "service/local_backend.h"
#include "wiring/engine_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `operation(thread, n)` on `threads` threads for `seconds`; answers
// the operations done per second.
double Measure(int threads, double seconds, const std::function<void(int, long)>& operation) {
  std::atomic<bool> stop{false};
  std::atomic<long> done{0};
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      long n = 0;
      while (!stop.load(std::memory_order_relaxed)) operation(t, n++);
      done += n;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& worker : workers) worker.join();
  return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

RelayConfig ConfigFor(const std::string& database, size_t cacheEntries) {
  RelayConfig config;
  config.databasePath = database;
  config.cacheEntries = cacheEntries;
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DB [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string database = argv[1];
  const double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
  const int threadCounts[] = {1, 8, 32};
  const std::string run = std::to_string(std::random_device()());

  const RelayConfig uncachedConfig = ConfigFor(database, 0);
  std::unique_ptr<LinkStore> uncached =
      OpenCachedLinks(*OpenEngine(uncachedConfig, EngineAccess::Create), uncachedConfig);
  LocalBackend minting(*uncached, "http://127.0.0.1/", 7);
  NoNewLinkChecks noLimits;  // the store's own cost, without the service's limits
  std::vector<std::string> codes;
  std::printf("| operation | threads | per second |\n|---|---|---|\n");
  for (int threads : threadCounts) {
    const double rate = Measure(threads, seconds, [&](int t, long n) {
      minting.Shorten("t.cn", "http://bench.example/" + run + "/" + std::to_string(threads) + "/" +
                                  std::to_string(t) + "/" + std::to_string(n),
                      noLimits);
    });
    std::printf("| mint a new link | %d | %.0f |\n", threads, rate);
    std::fflush(stdout);
  }
  // Known codes to look up: a few thousand of those just minted.
  for (int i = 0; i < 2000; ++i) {
    const auto link =
        minting.Shorten("t.cn", "http://bench.example/" + run + "/known/" + std::to_string(i), noLimits);
    if (link.ok()) codes.push_back(link.value().substr(link.value().rfind('/') + 1));
  }
  for (int threads : threadCounts) {
    const double rate = Measure(threads, seconds, [&](int t, long n) {
      uncached->FindAddressByCode(codes[static_cast<size_t>(n * 31 + t * 977) % codes.size()]);
    });
    std::printf("| address of a known code, from the database | %d | %.0f |\n", threads, rate);
    std::fflush(stdout);
  }
  const RelayConfig cachedConfig = ConfigFor(database, 100000);
  std::unique_ptr<LinkStore> cached = OpenCachedLinks(*OpenEngine(cachedConfig, EngineAccess::Create), cachedConfig);
  for (const std::string& code : codes) cached->FindAddressByCode(code);
  for (int threads : threadCounts) {
    const double rate = Measure(threads, seconds, [&](int t, long n) {
      cached->FindAddressByCode(codes[static_cast<size_t>(n * 31 + t * 977) % codes.size()]);
    });
    std::printf("| address of a known code, from the cache | %d | %.0f |\n", threads, rate);
    std::fflush(stdout);
  }

  // 1,000 new addresses a round, as one bulk page sends them.
  constexpr int BatchSize = 1000;
  const auto batchOf = [&](const std::string& kind, long round) {
    std::vector<LinkWish> wishes;
    for (int i = 0; i < BatchSize; ++i) {
      wishes.push_back({"http://bench.example/" + run + "/" + kind + "/" + std::to_string(round) + "/" +
                            std::to_string(i),
                        ""});
    }
    return wishes;
  };
  const double singly = Measure(1, seconds, [&](int, long round) {
    for (const LinkWish& wish : batchOf("single", round)) minting.Shorten("t.cn", wish.address, noLimits);
  });
  std::printf("| mint 1,000 new links one by one (links) | 1 | %.0f |\n", singly * BatchSize);
  const std::vector<NewLinkChecks*> checks(BatchSize, &noLimits);
  const double batched =
      Measure(1, seconds, [&](int, long round) { minting.ShortenBatch("t.cn", batchOf("batch", round), checks); });
  std::printf("| mint 1,000 new links as one batch (links) | 1 | %.0f |\n", batched * BatchSize);
  std::fflush(stdout);

  // A busy second's flush: 10,000 links visited, each on today's day.
  constexpr int Counted = 10000;
  std::unique_ptr<VisitStore> visits = OpenEngine(ConfigFor(database, 0), EngineAccess::Create)->OpenVisits();
  const auto today = UtcDay(std::chrono::system_clock::now());
  const double flushes = Measure(1, seconds, [&](int, long round) {
    std::vector<VisitCount> counts;
    for (int i = 0; i < Counted; ++i) {
      counts.push_back({run + "/" + std::to_string((round * 7919 + i) % 50000), today, 1});
    }
    visits->AddVisits(counts);
  });
  std::printf("| add visit counts, 10,000 per write (counts) | 1 | %.0f |\n", flushes * Counted);
  return 0;
}
