// A thin owner of one libpq connection; every failure becomes a
// StorageError carrying libpq's own message on one line, a
// StorageUnreachable when the server could not be reached or went away.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/link_store.h"

typedef struct pg_conn PGconn;  // as libpq-fe.h names it

// A statement that connections prepare once, under its name.
struct PostgresStatement {
  // What each parameter holds: a text, or a list of texts (text[] in the
  // SQL), which lets one statement carry a whole batch of rows.
  enum class Parameters { Texts, TextLists };

  const char* name;
  const char* sql;
  int parameterCount;
  Parameters parameters = Parameters::Texts;
};

// How long a connection waits on its server, where the defaults' seconds
// are too long: for a replica that only spares the primary some reads.
struct PostgresPatience {
  // libpq's connect_timeout, unless the URI names one (libpq waits at
  // least 2 s); 0 keeps the default.
  int connectSeconds = 0;
  // A statement whose answer takes longer fails as StorageUnreachable and
  // the connection is dropped; 0 waits as long as the server takes.
  std::chrono::milliseconds answer{0};
};

class PostgresConnection {
 public:
  // Connects the way libpq reads `uri` (so sslmode, socket hosts, PGPASSWORD
  // and pgpass files work as for any libpq program). Errors name the server
  // as `printableUri`, which holds no password.
  PostgresConnection(const std::string& uri, const std::string& printableUri, PostgresPatience patience = {});
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // Runs fixed SQL text (schema and settings; never outside input).
  void Execute(const char* sql);
  // The first column of the first row of fixed SQL text, if any row came.
  std::optional<std::string> QueryText(const char* sql);
  // Every row of fixed SQL text, its columns as texts ("" for NULL).
  std::vector<std::vector<std::string>> QueryRows(const char* sql);

  void Prepare(const PostgresStatement& statement);
  // One run of the prepared statement `name` with `parameters` in order;
  // answers the first column of the first row, if any row came.
  std::optional<std::string> RunPrepared(const char* name, std::initializer_list<std::string_view> parameters);

  // The columns of one row, as texts ("" for NULL).
  using Row = std::vector<std::string>;
  // Like RunPrepared, answering every row.
  std::vector<Row> RunPreparedRows(const char* name, std::initializer_list<std::string_view> parameters);
  // One run of the prepared statement `name`, whose parameters are lists of
  // texts, with `lists` in order; each text is sent whole. Answers every row.
  std::vector<Row> RunPreparedWithLists(const char* name, const std::vector<std::vector<std::string_view>>& lists);

  // Whether the server can no longer be reached over this connection, or
  // no longer serves what it was opened for (it takes no writes now).
  bool Lost() const;
  // "HOST:PORT" of the server this connection reached: of a URI naming
  // several hosts, the one libpq settled on.
  std::string Server() const;
  // Takes in whatever the server sent an idle connection, such as the
  // notice that it is shutting down; answers false once the connection is
  // gone. Never waits.
  bool StillOpen();

 private:
  // Runs `statement`; a failure that leaves the server out of reach marks
  // the connection lost.
  template <class Statement>
  auto Guarded(const Statement& statement);

  PGconn* connection_ = nullptr;
  std::chrono::milliseconds answerLimit_;
  bool abandoned_ = false;
};

// Runs `work` between `begin` ("BEGIN", or with an isolation level) and
// COMMIT; when it throws, rolls back and throws on. The first failure is
// the one reported: a lost connection has rolled back already, and a
// failing ROLLBACK adds nothing.
template <class Work>
void InTransaction(PostgresConnection& connection, const char* begin, Work&& work) {
  connection.Execute(begin);
  try {
    work();
    connection.Execute("COMMIT");
  } catch (...) {
    try {
      if (!connection.Lost()) connection.Execute("ROLLBACK");
    } catch (const StorageError&) {
    }
    throw;
  }
}

// A new connection to `uri` with `statements` prepared on it.
std::unique_ptr<PostgresConnection> ConnectPrepared(const std::string& uri, const std::string& printableUri,
                                                    std::span<const PostgresStatement> statements,
                                                    PostgresPatience patience = {});
