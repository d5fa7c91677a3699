// SQLite's own files, made to fail their writes with SQLITE_FULL as on a
// full disk, through a VFS wrapped around the default one and made the
// default while an object of this class lives. Files opened before it
// keep the real one.
#pragma once

#include <sqlite3.h>

#include <atomic>

class FailingSqliteWrites {
 public:
  FailingSqliteWrites();
  ~FailingSqliteWrites();
  FailingSqliteWrites(const FailingSqliteWrites&) = delete;
  FailingSqliteWrites& operator=(const FailingSqliteWrites&) = delete;

  // Whether writes fail from now on.
  void Fail(bool failing) { failing_ = failing; }
  bool failing() const { return failing_; }

 private:
  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags);

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_;
  std::atomic<bool> failing_{false};
};
