/*
 * Writes prefixed lines to standard error and flattens text so that it fits on one.
 */
#include "text/relay_log.h"

#include <unistd.h>

void LogLine(const std::string& line) {
  const std::string whole = "tessaro-relay: " + line + "\n";
  size_t written = 0;
  // A short write goes on with the rest; a failed one drops it.
  while (written < whole.size()) {
    const ssize_t n = ::write(STDERR_FILENO, whole.data() + written, whole.size() - written);
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    // Leading blanks vanish and runs shrink to one: " a\n\n b " becomes "a b".
    if (!space) line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}
