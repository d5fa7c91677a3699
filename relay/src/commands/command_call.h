// One run of a command of tessaro-relay (the server, block, export, ...):
// its arguments and where it reads and writes, so that a command runs the
// same from main() and from a test.
#pragma once

#include <cstdio>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "config/relay_config.h"

struct CommandCall {
  std::string name;                    // as typed: "block"; empty for the server
  std::vector<std::string> arguments;  // after the name
  EnvironmentLookup environment;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::istream* in = nullptr;
  std::string usage;  // what it takes, for its errors: "CODE... [--reason TEXT]"
  std::string help;   // what --help prints
};

// A command: answers its exit status, 0 when it did what was asked.
using CommandRunner = int (*)(const CommandCall& call);

// The configuration that the relay's options in `call.arguments` give, or
// the exit status when there is nothing more to do: --help and --version
// answered, or a bad option told on standard error.
std::optional<int> ParseRelayOptions(const CommandCall& call, RelayConfig& config);
