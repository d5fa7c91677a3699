// Reading an answer of 1 MB to 16 MB over the fake WinINet in 512-byte
// pieces: the time per byte stays flat, so appending is amortised constant
// and a 10 MB answer is read in linear time.
#include <benchmark/benchmark.h>

#include "fake_wininet.h"
#include "http/http_exchange.h"

namespace {

void NoMessages() {}

void BM_ReadAnswer(benchmark::State& state) {
  const Bytes body(static_cast<size_t>(state.range(0)), 'b');
  for (auto _ : state) {
    state.PauseTiming();
    FakeWinInet fake;
    fake.AnswerWith(body);
    state.ResumeTiming();
    const Bytes answer = HttpExchange(FakeWinInet::Table(), NoMessages, "http://srv/big", nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(answer.data());
    if (answer.size() != body.size()) state.SkipWithError("answer cut short");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadAnswer)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 16 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
