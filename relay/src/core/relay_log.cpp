#include "core/relay_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/utc_time.h"

namespace {

// The journal stamps every line itself; anywhere else (a terminal, a file
// a script redirects to) the line carries its own time. systemd names the
// stream it connected in JOURNAL_STREAM as "device:inode".
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  struct stat status {};
  if (::fstat(STDERR_FILENO, &status) != 0) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  return device == static_cast<unsigned long long>(status.st_dev) &&
         inode == static_cast<unsigned long long>(status.st_ino);
}

}  // namespace

void LogLine(const std::string& line) {
  static const bool journal = StderrIsJournal();
  const std::string stamp = journal ? "" : FormatIsoTimeMilliseconds(std::chrono::system_clock::now()) + " ";
  const std::string whole = stamp + "tessaro-relay: " + line + "\n";
  size_t written = 0;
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
    if (!space) line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}
