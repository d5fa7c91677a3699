// What one visit count costs a redirect, alone and with many worker
// threads counting at once: all on one popular link, or each on its own.
#include <benchmark/benchmark.h>

#include <string>

#include "core/zone_time.h"
#include "visits/visit_counter.h"

namespace {

VisitCounter counter;

// The day as VisitCounting::Count takes it on every redirect, at the
// pages' offset from UTC, so that its cost is part of what is timed.
std::chrono::sys_days Today() { return DayAtOffset(std::chrono::system_clock::now(), ChinaStandardTime); }

void BM_CountOneLink(benchmark::State& state) {
  for (auto _ : state) counter.Count("PopLink", Today());
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) counter.Take();
}

void BM_CountManyLinks(benchmark::State& state) {
  std::string codes[64];
  for (int i = 0; i < 64; ++i) codes[i] = "Link" + std::to_string(state.thread_index() * 64 + i);
  int next = 0;
  for (auto _ : state) counter.Count(codes[next++ & 63], Today());
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) counter.Take();
}

// The flusher's side: taking a second's worth of 10,000 distinct links.
void BM_TakeTenThousandLinks(benchmark::State& state) {
  std::string codes[10000];
  for (int i = 0; i < 10000; ++i) codes[i] = "Link" + std::to_string(i);
  const auto day = Today();
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& code : codes) counter.Count(code, day);
    state.ResumeTiming();
    benchmark::DoNotOptimize(counter.Take());
  }
}

}  // namespace

BENCHMARK(BM_CountOneLink)->ThreadRange(1, 64)->UseRealTime();
BENCHMARK(BM_CountManyLinks)->ThreadRange(1, 64)->UseRealTime();
BENCHMARK(BM_TakeTenThousandLinks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
