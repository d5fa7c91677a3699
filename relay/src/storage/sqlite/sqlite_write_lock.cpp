/*
 * Hands out one mutex per database file from a process-wide registry, which holds only weak
 * references, so a lock lives as long as its holders.
 */
#include "storage/sqlite/sqlite_write_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "storage/link_store.h"  // StorageError

std::shared_ptr<std::mutex> SqliteWriteLock(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) throw StorageError("cannot find " + path + ": " + std::strerror(errno));
  // By device and inode, so that two spellings of one path share a lock.
  static std::mutex registryMutex;
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::mutex>> registry;
  std::lock_guard lock(registryMutex);
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  // A new file gets an empty entry here, whose lock() yields null, so the branch below creates the
  // mutex.
  std::weak_ptr<std::mutex>& entry = registry[{file.st_dev, file.st_ino}];
  std::shared_ptr<std::mutex> shared = entry.lock();
  if (!shared) {
    shared = std::make_shared<std::mutex>();
    entry = shared;
  }
  return shared;
}
