// SQLite's quick check of a whole file at start, so that a damaged file is
// refused with one line instead of failing request after request.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>

// The first problem that PRAGMA quick_check finds in the file of `db`;
// nothing when it finds none, or when `budget` runs out first (the check
// is interrupted then): a file that large is checked by its reads while
// the relay serves.
std::optional<std::string> QuickCheckProblem(sqlite3* db, std::chrono::milliseconds budget);
