// SQLite's quick check as the relay runs it at start: it gives up without
// a verdict when its time is out, and finds an overwritten page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "storage/sqlite/sqlite_quick_check.h"
#include "temp_directory.h"

namespace {

using namespace std::chrono_literals;

constexpr int PageSize = 4096;

// A file of some 40 MB of rows in `path`; its number of pages.
long MakeFile(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA page_size=4096; CREATE TABLE rows(id INTEGER PRIMARY KEY, text TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
                         "INSERT INTO rows SELECT i, printf('%0100d', i) FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const int fd = open(path.c_str(), O_RDONLY);
  const long pages = lseek(fd, 0, SEEK_END) / PageSize;
  close(fd);
  return pages;
}

std::optional<std::string> Check(const std::string& path, std::chrono::milliseconds budget) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto problem = QuickCheckProblem(db, budget);
  sqlite3_close(db);
  return problem;
}

TEST(QuickCheck, StopsAtItsBudgetAndFindsAnOverwrittenPage) {
  TempDirectory directory;
  const std::string path = directory.File("rows.db");
  const long pages = MakeFile(path);
  ASSERT_GT(pages, 1000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Check(path, 60s), std::nullopt) << "a sound file";
  const auto whole = std::chrono::steady_clock::now() - start;

  // A budget far below what the whole check took: it stops long before
  // the end, without a verdict.
  const auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(whole / 20);
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(Check(path, budget), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - again, whole / 2)
      << "the whole check took " << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count() << " ms";

  const int fd = open(path.c_str(), O_WRONLY);
  const std::string garbage(PageSize, '\x5a');
  ASSERT_EQ(pwrite(fd, garbage.data(), PageSize, (pages - 2) * PageSize), PageSize);
  close(fd);
  const auto problem = Check(path, 60s);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->find('\n'), std::string::npos) << "one line: " << *problem;
}

}  // namespace
