// A thin owner of one libpq connection; every failure becomes a
// StorageError carrying libpq's own message on one line, a
// StorageUnreachable when the server could not be reached or went away.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "link_store.h"

typedef struct pg_conn PGconn;  // as libpq-fe.h names it

class PostgresConnection {
 public:
  // Connects the way libpq reads `uri` (so sslmode, socket hosts, PGPASSWORD
  // and pgpass files work as for any libpq program). Errors name the server
  // as `printableUri`, which holds no password.
  PostgresConnection(const std::string& uri, const std::string& printableUri);
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // Runs fixed SQL text (schema and settings; never outside input).
  void Execute(const char* sql);
  // The first column of the first row of fixed SQL text, if any row came.
  std::optional<std::string> QueryText(const char* sql);

  // Prepares `sql`, whose parameters are all texts, under `name`.
  void Prepare(const char* name, const char* sql, int parameterCount);
  // One run of the prepared statement `name` with `parameters` in order;
  // answers the first column of the first row, if any row came.
  std::optional<std::string> RunPrepared(const char* name, std::initializer_list<std::string_view> parameters);

  // Whether the server can no longer be reached over this connection.
  bool Lost() const;
  // Takes in whatever the server sent an idle connection, such as the
  // notice that it is shutting down; answers false once the connection is
  // gone. Never waits.
  bool StillOpen();

 private:
  PGconn* connection_ = nullptr;
};
