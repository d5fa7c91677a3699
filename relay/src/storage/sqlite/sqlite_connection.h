// A thin owner of one SQLite connection and its prepared statements; every
// failure becomes a StorageError carrying SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "storage/link_store.h"
#include "storage/sync_mode.h"

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // One use of the statement: binds the texts in order, steps once and
  // leaves the statement reset for the next use, whatever happens.
  // Answers the first column of the row it found, if any.
  std::optional<std::string> QueryText(std::initializer_list<std::string_view> parameters);

  // Like QueryText for a statement without result rows; answers SQLite's
  // extended result code, SQLITE_DONE when it succeeded.
  int Execute(std::initializer_list<std::string_view> parameters);

  // Like QueryText for a query of many rows and columns: calls `row` with
  // the statement standing on each row in turn (read it with ColumnText
  // and sqlite3_column_int64).
  void ForEachRow(std::initializer_list<std::string_view> parameters, const std::function<void(sqlite3_stmt*)>& row);

 private:
  int Run(std::initializer_list<std::string_view> parameters, std::optional<std::string>* firstColumn);
  void Bind(std::initializer_list<std::string_view> parameters);

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Throws the StorageError for SQLite's result code `rc`, with `what` as its
// text: StorageDamaged when SQLite found the file damaged.
[[noreturn]] void ThrowSqliteError(int rc, const std::string& what);

// The text in `column` of the row `statement` stands on; "" for NULL.
std::string ColumnText(sqlite3_stmt* statement, int column);

// Whether a connection may write: a read-only one neither makes a missing
// file nor changes one.
enum class SqliteOpening { ReadWrite, ReadOnly };

class SqliteConnection {
 public:
  explicit SqliteConnection(const std::string& path, SqliteOpening opening = SqliteOpening::ReadWrite);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs fixed SQL text (schema and pragmas; never outside input).
  void ExecuteScript(const char* sql);
  // How hard this connection's commits work to reach the disk.
  void SetSyncMode(SyncMode mode);
  // The first column of the first row of fixed SQL text; a database that
  // another connection holds locked is waited for, as by the busy handler.
  std::string QueryPragma(const char* sql);

  sqlite3* handle() const { return db_; }

 private:
  // Opens `path` anew where the read-only open could not read it, or
  // throws StorageError naming why (and closes the connection).
  void OpenUnwritableFolder(const std::string& path);

  sqlite3* db_ = nullptr;
};

// Runs `work` between `begin` ("BEGIN" or "BEGIN IMMEDIATE") and COMMIT
// and answers what it answers; when either throws, rolls back and throws
// on (a failing ROLLBACK adds nothing to the first failure).
template <class Work>
auto InTransaction(SqliteConnection& connection, const char* begin, Work&& work) -> decltype(work()) {
  connection.ExecuteScript(begin);
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      connection.ExecuteScript("COMMIT");
    } else {
      auto result = work();
      connection.ExecuteScript("COMMIT");
      return result;
    }
  } catch (...) {
    sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}
