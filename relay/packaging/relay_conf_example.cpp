// Prints the example configuration file to standard output, for the build
// to install as relay.conf: the rows of the option table in its words.
#include <cstdio>

#include "config/config_example.h"

int main() {
  const std::string example = ConfigFileExample(TESSARO_VERSION);
  return std::fputs(example.c_str(), stdout) < 0 ? 1 : 0;
}
