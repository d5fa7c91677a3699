// A measuring tool of the benchmarks, not part of the program: the encoding
// share of a line under Wine. It runs the program's own line cutting and
// UrlEncode (through the kernel32 code-page calls, as tessaro.exe makes
// them) over every non-blank line of a paste, ten times over, and prints
//   encode lines N us_per_line U encoded_bytes_per_line B
#include <cstdio>
#include <fstream>
#include <iterator>

#include "batch/convert_batch.h"
#include "bench_figures.h"
#include "encoding/url_encode.h"

constexpr char Usage[] = "usage: encode_probe PASTE_FILE\n";

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::ifstream paste(argv[1], std::ios::binary);
  const Text content{std::istreambuf_iterator<char>(paste), std::istreambuf_iterator<char>()};
  constexpr int Passes = 10;
  long lines = 0;
  size_t encodedBytes = 0;
  const double start = NowMs();
  for (int pass = 0; pass < Passes; ++pass) {
    for (const Text& line : SplitLines(content)) {
      if (IsBlankLine(line)) continue;
      encodedBytes += UrlEncode(line).size();
      ++lines;
    }
  }
  const double totalMs = NowMs() - start;
  std::printf("encode lines %ld us_per_line %.2f encoded_bytes_per_line %.0f\n", lines / Passes,
              1000.0 * totalMs / static_cast<double>(lines), static_cast<double>(encodedBytes) / static_cast<double>(lines));
  return 0;
}
