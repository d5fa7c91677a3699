/*
 * Reads a file and its metadata through one descriptor, and judges ownership and mode from that
 * metadata alone, without touching the path again.
 */
#include "core/private_file.h"

#include <fcntl.h>
#include <unistd.h>

bool ReadWholeFile(const std::string& path, std::string& content, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A directory opens read-only without error, so the type check is what turns it away.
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

bool IsPrivateFile(const struct stat& info) {
  return info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::string MakePrivateAdvice(const std::string& path) {
  return "run: chown $(id -u) " + path + " && chmod 600 " + path;
}
