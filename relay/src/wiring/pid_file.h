// The relay's pid file (--pid-file): written once the relay listens, so
// that a HUP sent by its number reaches a relay that reopens its logs,
// and removed when it stops.
#pragma once

#include <string>

class PidFile {
 public:
  // Writes this process's id to `path` ("" writes nothing); throws
  // std::runtime_error with a line for the operator when it cannot.
  explicit PidFile(std::string path);
  ~PidFile();
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

 private:
  std::string path_;
};
