#include "storage/sqlite/sqlite_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "storage/sqlite/missing_folder.h"

namespace {

// Writers of other relay processes hold the lock for one batch of inserts
// at a time; waiting for them beats failing a request.
constexpr std::chrono::milliseconds BusyTimeout{5000};

// SQLite counts the memory of all connections under one global lock, on
// every allocation, which the readers of every worker thread and the writer
// would meet in; nothing here reads those figures. Only takes effect
// before SQLite's first use in the process.
void StopCountingMemory() {
  static const bool once = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
  (void)once;
}

bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  if (db == nullptr) throw StorageError(what + ": out of memory");
  ThrowSqliteError(sqlite3_extended_errcode(db), what + ": " + sqlite3_errmsg(db));
}

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` as an SQLite file: URI that opens it as a file nobody changes.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char Hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += Hex[static_cast<unsigned char>(c) >> 4];
      uri += Hex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// Whether a read of the schema works on `db`; SQLite reads a database in
// WAL mode only where it may make the -shm and -wal files beside it.
bool Readable(sqlite3* db) {
  return sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Resets the statement even when a bind, a step or a row's reader throws,
// so that the next use starts clean and no read transaction stays open.
struct ResetOnExit {
  sqlite3_stmt* statement;
  ~ResetOnExit() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

void ThrowSqliteError(int rc, const std::string& what) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) throw StorageDamaged(what);
  throw StorageError(what);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : "";
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
    Fail(db, "cannot prepare statement");
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::Bind(std::initializer_list<std::string_view> parameters) {
  int index = 1;
  for (std::string_view parameter : parameters) {
    if (sqlite3_bind_text(statement_, index++, parameter.data(), static_cast<int>(parameter.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail(db_, "cannot bind parameter");
    }
  }
}

int SqliteStatement::Run(std::initializer_list<std::string_view> parameters, std::optional<std::string>* firstColumn) {
  const ResetOnExit resetOnExit{statement_};
  Bind(parameters);
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW && firstColumn != nullptr) firstColumn->emplace(ColumnText(statement_, 0));
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? rc : sqlite3_extended_errcode(db_);
}

void SqliteStatement::ForEachRow(std::initializer_list<std::string_view> parameters,
                                 const std::function<void(sqlite3_stmt*)>& row) {
  const ResetOnExit resetOnExit{statement_};
  Bind(parameters);
  int rc;
  while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) row(statement_);
  if (rc != SQLITE_DONE) Fail(db_, "query failed");
}

std::optional<std::string> SqliteStatement::QueryText(std::initializer_list<std::string_view> parameters) {
  std::optional<std::string> first;
  const int rc = Run(parameters, &first);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db_, "query failed");
  return first;
}

int SqliteStatement::Execute(std::initializer_list<std::string_view> parameters) { return Run(parameters, nullptr); }

SqliteConnection::SqliteConnection(const std::string& path, SqliteOpening opening) {
  StopCountingMemory();
  const int flags = (opening == SqliteOpening::ReadOnly ? SQLITE_OPEN_READONLY
                                                         : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string missing = MissingFolderOf(path);
    const std::string reason = !missing.empty() ? missing : db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError("cannot open " + path + ": " + reason);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, static_cast<int>(BusyTimeout.count()));
  if (opening == SqliteOpening::ReadOnly && !Readable(db_)) OpenUnwritableFolder(path);
}

// A read-only command on a file whose folder this user cannot write (an
// operator's look at the relay's database): with no -wal file beside it
// no relay has the file open, and it is read as it lies, untouched; with
// one, the relay's writes in it cannot be read without the -shm file, and
// the line says so rather than blame the file.
void SqliteConnection::OpenUnwritableFolder(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string reason = sqlite3_errmsg(db_);
  sqlite3_close(db_);
  db_ = nullptr;
  if (::access(folder.c_str(), W_OK) == 0) throw StorageError("cannot read " + path + ": " + reason);
  struct stat wal {};
  if (::stat((path + "-wal").c_str(), &wal) != 0) {
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(ImmutableUri(path).c_str(), &db_, flags, nullptr) == SQLITE_OK && Readable(db_)) {
      sqlite3_extended_result_codes(db_, 1);
      return;
    }
    sqlite3_close(db_);
    db_ = nullptr;
  }
  throw StorageError("cannot read " + path + " while a relay writes it: this user may not write its folder " +
                     folder + ", where SQLite keeps the shared -shm file it reads through (run as the relay's " +
                     "user, or read a copy made with sqlite3 .backup)");
}

SqliteConnection::~SqliteConnection() { sqlite3_close(db_); }

void SqliteConnection::ExecuteScript(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string reason = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    ThrowSqliteError(sqlite3_extended_errcode(db_), reason);
  }
}

void SqliteConnection::SetSyncMode(SyncMode mode) {
  ExecuteScript(mode == SyncMode::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

std::string SqliteConnection::QueryPragma(const char* sql) {
  // Switching a new file to WAL needs a lock that the busy handler does not
  // wait for while another process is switching it too (waiting could
  // deadlock); so a busy answer is tried again here, for as long.
  const auto giveUp = std::chrono::steady_clock::now() + BusyTimeout;
  while (true) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    std::string value;
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text != nullptr) value = text;
      }
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return value;
    if (!IsBusy(rc) || std::chrono::steady_clock::now() > giveUp) Fail(db_, "query failed");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
