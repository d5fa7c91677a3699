// One run of the real tessaro-relay binary as a command (export, import):
// its standard input from a text, its output and errors collected whole.
// Built into the support of the tests that start the binary (relay_process.h).
#pragma once

#include <string>
#include <vector>

struct CommandOutcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  std::string output;
  std::string errors;
};

// Runs the binary with `arguments` and `input` on its standard input, and
// waits for it to end.
CommandOutcome RunRelayCommand(const std::vector<std::string>& arguments, const std::string& input = "");

// The same for `program` (a path), such as a script's interpreter.
CommandOutcome RunCommand(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input = "");
