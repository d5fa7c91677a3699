// A thin owner of one SQLite connection and its prepared statements; every
// failure becomes a StorageError carrying SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "link_store.h"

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

 private:
  int Run(std::initializer_list<std::string_view> parameters, std::optional<std::string>* firstColumn);

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteConnection {
 public:
  explicit SqliteConnection(const std::string& path);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs fixed SQL text (schema and pragmas; never outside input).
  void ExecuteScript(const char* sql);
  // The first column of the first row of fixed SQL text; a database that
  // another connection holds locked is waited for, as by the busy handler.
  std::string QueryPragma(const char* sql);

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};
