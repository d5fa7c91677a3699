// Operator-facing lines on standard error, in English (they are read on
// the server's console, not on the users' desktops). They never hold an
// address a user sent or a secret.
#pragma once

#include <string>

// Writes "tessaro-relay: <line>" and a newline in one piece, so that lines
// from different worker threads never interleave.
void LogLine(const std::string& line);

// `text` with each run of line breaks, tabs and spaces as one space, none
// at either end: libraries' messages run over several lines, and a log
// line holds one event.
std::string OneLine(const std::string& text);
