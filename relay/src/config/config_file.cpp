#include "config/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string CheckPrivate(const std::string& path, const struct stat& info) {
  if (info.st_uid != geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return "config file " + path + " holds secrets but others may read it; run: chown $(id -u) " + path +
           " && chmod 600 " + path;
  }
  return "";
}

// The whole file and what fstat says of it, both from one open, so that
// the permissions checked are those of the bytes read.
bool ReadWholeFile(const std::string& path, std::string& content, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[4096];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) ok = false;
    else content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

ConfigFileResult ReadConfigFile(const std::string& path, const SecretEntryTest& isSecret) {
  ConfigFileResult result;
  std::string content;
  struct stat info {};
  if (!ReadWholeFile(path, content, info)) {
    result.error = "cannot read config file " + path;
    return result;
  }
  bool holdsSecret = false;
  std::istringstream lines(content);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      result.error = path + ":" + std::to_string(number) + ": expected name = value";
      result.entries.clear();
      return result;
    }
    std::string name = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    holdsSecret = holdsSecret || isSecret(name, value);
    result.entries.push_back({std::move(name), std::move(value), number});
  }
  if (holdsSecret) result.error = CheckPrivate(path, info);
  if (!result.error.empty()) result.entries.clear();
  return result;
}
