// A fresh directory under /tmp, removed with everything in it at the end,
// and the reading of what programs write into files there.
#pragma once

#include <string>

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole text of the file at `path`, byte for byte; empty when there is
// no such file.
std::string ReadWhole(const std::string& path);
