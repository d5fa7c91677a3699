#include "storage/sqlite/sqlite_quick_check.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The check's report, which comes in lines, as one.
std::string OneLine(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "; ");
  return text;
}

// Interrupts what `db` runs once `budget` has passed, unless told first
// that it is done. SQLite's walk of a table is one step of its program, so
// a progress handler would only be asked between tables; an interrupt
// reaches into the walk.
class Watchdog {
 public:
  Watchdog(sqlite3* db, std::chrono::milliseconds budget)
      : thread_([this, db, budget] {
          std::unique_lock lock(mutex_);
          if (!doneChanged_.wait_for(lock, budget, [this] { return done_; })) sqlite3_interrupt(db);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    doneChanged_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

std::optional<std::string> QuickCheckProblem(sqlite3* db, std::chrono::milliseconds budget) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
  std::optional<std::string> problem;
  {
    const Watchdog watchdog(db, budget);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      const std::string verdict = text != nullptr ? text : "";
      if (verdict != "ok") problem = OneLine(verdict);
    } else if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB) {
      problem = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
  }
  return problem;
}
