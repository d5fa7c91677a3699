#include "storage/sqlite/missing_folder.h"

#include <sys/stat.h>

std::string MissingFolderOf(const std::string& path) {
  const size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return "";
  // Each folder from the top down, so that the first one missing is named.
  for (size_t end = path.find('/', 1); end != std::string::npos && end <= last; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return "the folder " + folder + " does not exist";
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  }
  return "";
}
