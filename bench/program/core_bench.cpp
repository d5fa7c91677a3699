// Throughput of the pure core on inputs of 1 KB, 64 KB and 1 MB: the
// encoder on a realistic address mix with Chinese text, the line cutter on
// a pasted list of addresses.
#include <benchmark/benchmark.h>

#include "batch/convert_batch.h"
#include "encoding/url_encode.h"

namespace {

// ASCII, punctuation and GBK double-byte characters, as users paste them.
const Text AddressPiece =
    "http://www.example.cn/\xD6\xD0\xCE\xC4/path?q=\xC9\xCF\xBA\xA3&id=12345&ref=a-b_c.d~e ";

Text Repeat(const Text& piece, size_t size) {
  Text text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

void BM_UrlEncode(benchmark::State& state) {
  const Text text = Repeat(AddressPiece, static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(UrlEncode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UrlEncode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_SplitLines(benchmark::State& state) {
  const Text text = Repeat(AddressPiece + "\r\n", static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SplitLines(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SplitLines)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
