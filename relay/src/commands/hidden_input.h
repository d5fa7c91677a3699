// Reading a line that must not show on the screen: a password typed at a
// terminal.
#pragma once

#include <cstdio>
#include <istream>
#include <optional>
#include <string>

// One line of `in` (without its line break, a CR before it dropped), or
// nothing at its end. When standard input is a terminal, `prompt` goes to
// `err` first and what is typed is not echoed.
std::optional<std::string> ReadHiddenLine(std::istream& in, std::FILE* err, const char* prompt);
