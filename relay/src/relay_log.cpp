/*
 * Writes log lines straight to standard error and flattens text to fit on one.
 */
#include "relay_log.h"

#include <unistd.h>

void LogLine(const std::string& line) {
  const std::string whole = "tessaro-relay: " + line + "\n";
  size_t written = 0;
  while (written < whole.size()) {
    const ssize_t n = ::write(STDERR_FILENO, whole.data() + written, whole.size() - written);
    // A failed write drops the rest of the line, so logging never fails its caller.
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
