// One run of a program to its end, as an operator runs a command: its
// standard output, its standard error and its exit code.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
};

// Runs `binary` with `arguments` and waits for it (killing it after 60 s).
CommandResult RunCommand(const std::string& binary, const std::vector<std::string>& arguments);

// The lines of `text`, without their line breaks.
std::vector<std::string> LinesOf(const std::string& text);

// The tab-separated fields of `line`.
std::vector<std::string> FieldsOf(const std::string& line);
