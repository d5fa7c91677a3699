// A tool of the benchmarks, not part of the program: turns a paste (GBK,
// CR LF) into the form bodies the program posts for it, one body a line, so
// that the peers and the bare WinINet loop send exactly the bytes
// tessaro.exe sends: the program's own line cutting, blank-line rule and
// encoder.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "batch/convert_batch.h"
#include "encoding/url_encode.h"

constexpr char Usage[] = "usage: encode_bodies PASTE_FILE BODIES_FILE\n";

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::ifstream paste(argv[1], std::ios::binary);
  const Text content{std::istreambuf_iterator<char>(paste), std::istreambuf_iterator<char>()};
  std::ofstream bodies(argv[2], std::ios::binary);
  long count = 0;
  for (const Text& line : SplitLines(content)) {
    if (IsBlankLine(line)) continue;
    bodies << "url=" << UrlEncode(line) << "&type=t.cn\n";
    ++count;
  }
  std::printf("%ld bodies\n", count);
  return bodies ? 0 : 1;
}
