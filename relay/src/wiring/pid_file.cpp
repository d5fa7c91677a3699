/*
 * Writes the process id to a file on construction and removes that file on destruction; an empty
 * path makes both do nothing.
 */
#include "wiring/pid_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

PidFile::PidFile(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  // Written beside the file and renamed over it, so that a reader never
  // sees half a number.
  const std::string fresh = path_ + ".new";
  std::FILE* file = std::fopen(fresh.c_str(), "w");
  bool written = file != nullptr && std::fprintf(file, "%ld\n", static_cast<long>(::getpid())) > 0;
  // Output is buffered, so a full disk may show only at the close; a failed close therefore counts
  // as a failed write.
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written || std::rename(fresh.c_str(), path_.c_str()) != 0) {
    // errno is read before std::remove can change it. No destructor runs after a constructor that
    // throws, so the fresh file has to be removed here.
    const std::string reason = std::strerror(errno);
    std::remove(fresh.c_str());
    throw std::runtime_error("cannot write the pid file " + path_ + ": " + reason +
                             " (choose a writable place with --pid-file)");
  }
}

PidFile::~PidFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}
