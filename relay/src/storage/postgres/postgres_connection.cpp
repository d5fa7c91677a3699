#include "storage/postgres/postgres_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/relay_log.h"

namespace {

// Defaults that the URI may override. A dead server must cost a request
// seconds, not the minutes of the operating system's own time-outs.
constexpr const char* FallbackKeywords[] = {"fallback_application_name", "connect_timeout", "tcp_user_timeout",
                                            "client_encoding"};
constexpr const char* FallbackValues[] = {"tessaro-relay", "5", "15000", "UTF8"};

constexpr Oid TextOid = 25;
constexpr Oid TextArrayOid = 1009;
constexpr int BinaryFormat = 1;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string Reason(const char* message) {
  std::string line = OneLine(message != nullptr ? message : "");
  return line.empty() ? "no reason given" : line;
}

// What the server says outside an answer (a warning, or that it is
// shutting down) goes to the log rather than raw onto standard error.
void LogNotice(void*, const char* message) { LogLine("database server: " + Reason(message)); }

// Whether a statement failed because the server went out of reach rather
// than over the data: the connection is gone, or the server said so
// itself (class 08, connection exceptions; 57P01 to 57P03, shutting down,
// crashed or not yet taking connections; 25006, it takes no writes now,
// as a primary does once it is turned into a standby or made read-only
// while another host of the URI takes over).
bool ServerOutOfReach(PGconn* connection, const PGresult* result) {
  if (PQstatus(connection) == CONNECTION_BAD) return true;
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (state == nullptr) return result == nullptr;
  const std::string code(state);
  return code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03" || code == "25006";
}

// Takes `raw` into a Result; throws what failed, and why, when the
// statement did.
Result Succeeded(PGconn* connection, PGresult* raw, const char* what) {
  Result result(raw, PQclear);
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const std::string message =
        std::string(what) + ": " + Reason(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection));
    if (ServerOutOfReach(connection, result.get())) throw StorageUnreachable(message);
    throw StorageError(message);
  }
  return result;
}

std::string Text(const Result& result, int row, int column) {
  return std::string(PQgetvalue(result.get(), row, column),
                     static_cast<size_t>(PQgetlength(result.get(), row, column)));
}

// The first column of the first row, if any row came.
std::optional<std::string> FirstText(const Result& result) {
  if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0) return std::nullopt;
  return Text(result, 0, 0);
}

std::vector<PostgresConnection::Row> AllRows(const Result& result) {
  std::vector<PostgresConnection::Row> rows(static_cast<size_t>(PQntuples(result.get())));
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    for (int column = 0; column < PQnfields(result.get()); ++column) rows[row].push_back(Text(result, row, column));
  }
  return rows;
}

// The answer to the statement just sent, with every result after it read
// away; throws when `limit` passes first. Nothing when the connection
// failed meanwhile, which PQerrorMessage then tells.
PGresult* AnswerWithin(PGconn* connection, std::chrono::milliseconds limit, const char* what) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  PGresult* first = nullptr;
  for (;;) {
    while (PQisBusy(connection) != 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd socket{PQsocket(connection), POLLIN, 0};
      const int ready = left.count() > 0 ? poll(&socket, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        PQclear(first);
        throw StorageUnreachable(std::string(what) + ": no answer within " + std::to_string(limit.count()) + " ms");
      }
      if (ready < 0 || PQconsumeInput(connection) == 0) {
        PQclear(first);
        return nullptr;
      }
    }
    PGresult* next = PQgetResult(connection);
    if (next == nullptr) return first;
    if (first == nullptr) first = next;
    else PQclear(next);
  }
}

// Runs one statement: by libpq's waiting call `run`, or, where answers
// have a time limit, by `send` and a bounded wait for the answer.
template <class Run, class Send>
Result Call(PGconn* connection, std::chrono::milliseconds limit, const char* what, const Run& run, const Send& send) {
  if (limit.count() == 0) return Succeeded(connection, run(), what);
  if (send() == 0) return Succeeded(connection, nullptr, what);
  return Succeeded(connection, AnswerWithin(connection, limit, what), what);
}

Result Exec(PGconn* connection, std::chrono::milliseconds limit, const char* sql, const char* what) {
  return Call(
      connection, limit, what, [&] { return PQexec(connection, sql); }, [&] { return PQsendQuery(connection, sql); });
}

// One run of a prepared statement. Binary parameters carry their length,
// so a text is sent whole, never cut at a NUL byte (the server then
// refuses it as text).
Result RunWith(PGconn* connection, std::chrono::milliseconds limit, const char* name,
               std::span<const std::string_view> parameters) {
  std::vector<const char*> data;
  std::vector<int> lengths;
  for (std::string_view parameter : parameters) {
    data.push_back(parameter.empty() ? "" : parameter.data());  // a null pointer would send NULL
    lengths.push_back(static_cast<int>(parameter.size()));
  }
  const std::vector<int> formats(parameters.size(), BinaryFormat);
  const int count = static_cast<int>(parameters.size());
  return Call(
      connection, limit, "query failed",
      [&] { return PQexecPrepared(connection, name, count, data.data(), lengths.data(), formats.data(), 0); },
      [&] { return PQsendQueryPrepared(connection, name, count, data.data(), lengths.data(), formats.data(), 0); });
}

void AppendInt32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// `texts` in the server's binary form of a one-dimensional text[]: the
// dimensions, no NULLs, the element type, then each text after its length.
std::string BinaryTextArray(const std::vector<std::string_view>& texts) {
  std::string out;
  AppendInt32(out, 1);
  AppendInt32(out, 0);
  AppendInt32(out, TextOid);
  AppendInt32(out, static_cast<std::uint32_t>(texts.size()));
  AppendInt32(out, 1);  // the first index
  for (std::string_view text : texts) {
    AppendInt32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
  }
  return out;
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& uri, const std::string& printableUri,
                                       PostgresPatience patience)
    : answerLimit_(patience.answer) {
  std::vector<const char*> keywords(std::begin(FallbackKeywords), std::end(FallbackKeywords));
  std::vector<const char*> values(std::begin(FallbackValues), std::end(FallbackValues));
  const std::string connectSeconds = std::to_string(patience.connectSeconds);
  for (size_t i = 0; i < keywords.size() && patience.connectSeconds != 0; ++i) {
    if (std::string_view(keywords[i]) == "connect_timeout") values[i] = connectSeconds.c_str();
  }
  // Last, so that what the URI says wins over the defaults above.
  keywords.push_back("dbname");
  values.push_back(uri.c_str());
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  connection_ = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (connection_ == nullptr) throw StorageError("cannot connect to " + printableUri + ": out of memory");
  if (PQstatus(connection_) != CONNECTION_OK) {
    const std::string reason = Reason(PQerrorMessage(connection_));
    PQfinish(connection_);
    connection_ = nullptr;
    throw StorageUnreachable("cannot connect to " + printableUri + ": " + reason);
  }
  // Terse messages leave out DETAIL lines, which may quote a user's address.
  PQsetErrorVerbosity(connection_, PQERRORS_TERSE);
  PQsetNoticeProcessor(connection_, LogNotice, nullptr);
  try {
    // Notices of schema statements that found their work done are noise.
    Execute("SET client_min_messages TO warning");
    // A link is answered only once its commit is flushed. A stronger
    // setting of the operator's (on, remote_apply, with a synchronous
    // standby: flushed or applied there too) is kept, and so is local
    // (flushed here, the standby not waited for); only off, which answers
    // before the flush, is raised.
    if (QueryText("SHOW synchronous_commit") == "off") Execute("SET synchronous_commit TO on");
  } catch (...) {
    PQfinish(connection_);  // no destructor runs for an object never made
    throw;
  }
}

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

template <class Statement>
auto PostgresConnection::Guarded(const Statement& statement) {
  try {
    return statement();
  } catch (const StorageUnreachable&) {
    // Whatever follows on this connection would fail alike: the pool
    // drops it, and a new one finds whichever host serves now.
    abandoned_ = true;
    throw;
  }
}

void PostgresConnection::Execute(const char* sql) {
  Guarded([&] { Exec(connection_, answerLimit_, sql, "statement failed"); });
}

std::optional<std::string> PostgresConnection::QueryText(const char* sql) {
  return Guarded([&] { return FirstText(Exec(connection_, answerLimit_, sql, "query failed")); });
}

std::vector<PostgresConnection::Row> PostgresConnection::QueryRows(const char* sql) {
  return Guarded([&] { return AllRows(Exec(connection_, answerLimit_, sql, "query failed")); });
}

void PostgresConnection::Prepare(const PostgresStatement& statement) {
  const Oid type = statement.parameters == PostgresStatement::Parameters::Texts ? TextOid : TextArrayOid;
  const std::vector<Oid> types(static_cast<size_t>(statement.parameterCount), type);
  Guarded([&] {
    Call(
        connection_, answerLimit_, "cannot prepare statement",
        [&] { return PQprepare(connection_, statement.name, statement.sql, statement.parameterCount, types.data()); },
        [&] {
          return PQsendPrepare(connection_, statement.name, statement.sql, statement.parameterCount, types.data());
        });
  });
}

std::optional<std::string> PostgresConnection::RunPrepared(const char* name,
                                                           std::initializer_list<std::string_view> parameters) {
  return Guarded([&] { return FirstText(RunWith(connection_, answerLimit_, name, parameters)); });
}

std::vector<PostgresConnection::Row> PostgresConnection::RunPreparedRows(
    const char* name, std::initializer_list<std::string_view> parameters) {
  return Guarded([&] { return AllRows(RunWith(connection_, answerLimit_, name, parameters)); });
}

std::vector<PostgresConnection::Row> PostgresConnection::RunPreparedWithLists(
    const char* name, const std::vector<std::vector<std::string_view>>& lists) {
  std::vector<std::string> arrays;
  for (const auto& list : lists) arrays.push_back(BinaryTextArray(list));
  const std::vector<std::string_view> parameters(arrays.begin(), arrays.end());
  return Guarded([&] { return AllRows(RunWith(connection_, answerLimit_, name, parameters)); });
}

bool PostgresConnection::Lost() const { return abandoned_ || PQstatus(connection_) == CONNECTION_BAD; }

std::string PostgresConnection::Server() const {
  const char* host = PQhost(connection_);
  const char* port = PQport(connection_);
  return std::string(host != nullptr ? host : "") + ":" + (port != nullptr ? port : "");
}

bool PostgresConnection::StillOpen() { return PQconsumeInput(connection_) == 1 && !Lost(); }

std::unique_ptr<PostgresConnection> ConnectPrepared(const std::string& uri, const std::string& printableUri,
                                                    std::span<const PostgresStatement> statements,
                                                    PostgresPatience patience) {
  auto connection = std::make_unique<PostgresConnection>(uri, printableUri, patience);
  for (const PostgresStatement& statement : statements) connection->Prepare(statement);
  return connection;
}
