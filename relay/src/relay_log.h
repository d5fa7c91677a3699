// Operator-facing lines on standard error, in English (they are read on
// the server's console, not on the users' desktops). They never hold an
// address a user sent or a secret.
#pragma once

#include <string>

// Writes "tessaro-relay: <line>" and a newline in one piece, so that lines
// from different worker threads never interleave.
void LogLine(const std::string& line);

// `text` with its line breaks and tabs as spaces and no trailing space:
// libraries' messages run over several lines, a log line holds one event.
std::string OneLine(std::string text);
