#include "storage/sqlite/sqlite_quick_check.h"

namespace {

using Clock = std::chrono::steady_clock;

// Called by SQLite every so many steps: non-zero interrupts the check.
int PastDeadline(void* deadline) { return Clock::now() > *static_cast<const Clock::time_point*>(deadline) ? 1 : 0; }

constexpr int StepsBetweenLooks = 10000;

// The check's report, which comes in lines, as one.
std::string OneLine(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "; ");
  return text;
}

}  // namespace

std::optional<std::string> QuickCheckProblem(sqlite3* db, std::chrono::milliseconds budget) {
  Clock::time_point deadline = Clock::now() + budget;
  sqlite3_progress_handler(db, StepsBetweenLooks, PastDeadline, &deadline);
  sqlite3_stmt* statement = nullptr;
  std::optional<std::string> problem;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const std::string verdict = text != nullptr ? text : "";
    if (verdict != "ok") problem = OneLine(verdict);
  } else if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB) {
    problem = sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  return problem;
}
