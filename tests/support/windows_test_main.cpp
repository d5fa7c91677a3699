// Entry of every Windows test executable. The program's texts are GBK, so a
// run on any other ANSI code page would test nothing: refuse it loudly.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const UINT codePage = GetACP();
  if (codePage != 936) {
    std::fprintf(stderr,
                 "FATAL: the ANSI code page is %u, not 936 (GBK). Run under Wine with "
                 "LC_ALL=zh_CN.UTF-8 (scripts/wine-run.sh does).\n",
                 codePage);
    return 2;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
