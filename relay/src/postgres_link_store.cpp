#include "postgres_link_store.h"

#include "connection_uri.h"
#include "postgres_schema.h"

namespace {

// A borrower waits this long for one of the pool's connections before its
// request fails; queries take milliseconds, so only a stuck server gets here.
constexpr std::chrono::milliseconds PoolWaitLimit{10000};

struct Statement {
  const char* name;
  const char* sql;
  int parameters;
};

constexpr Statement FindAddress{"find_address", "SELECT address FROM links WHERE code = $1", 1};
constexpr Statement FindCode{"find_code", "SELECT code FROM links WHERE type = $1 AND address = $2", 2};
// Without a conflict target, a taken code and a taken pair both make it do
// nothing; a row inserted by another process that has not committed yet is
// waited for, so the pair looked up afterwards is the committed winner.
constexpr Statement InsertLink{
    "insert_link", "INSERT INTO links (code, type, address) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id",
    3};
constexpr Statement Statements[] = {FindAddress, FindCode, InsertLink};

}  // namespace

PostgresLinkStore::PostgresLinkStore(const std::string& uri, size_t connections)
    : uri_(uri),
      printableUri_(PrintableConnectionUri(uri)),
      pool_([this] { return OpenConnection(); }, connections, PoolWaitLimit) {
  // The schema must exist before any connection prepares its statements.
  PostgresConnection setup(uri_, printableUri_);
  PrepareSchema(setup);
}

PostgresLinkStore::~PostgresLinkStore() = default;

std::unique_ptr<PostgresConnection> PostgresLinkStore::OpenConnection() const {
  auto connection = std::make_unique<PostgresConnection>(uri_, printableUri_);
  for (const Statement& statement : Statements) connection->Prepare(statement.name, statement.sql, statement.parameters);
  return connection;
}

// Runs `query` on a pooled connection. When a connection that served
// before turns out lost (the server restarted since), the query runs once
// more on a new one: every query here may run twice, the insert too, as a
// repeat finds its own committed row as the pair's link.
template <class Query>
auto PostgresLinkStore::WithConnection(const Query& query) {
  for (;;) {
    PostgresPool::Lease lease = pool_.Acquire();
    try {
      return query(*lease);
    } catch (const StorageError&) {
      if (!lease->Lost() || !lease.reused()) throw;
    }
  }
}

std::optional<std::string> PostgresLinkStore::FindAddressByCode(const std::string& code) {
  return WithConnection([&](PostgresConnection& connection) { return connection.RunPrepared(FindAddress.name, {code}); });
}

std::optional<std::string> PostgresLinkStore::FindCodeByTypeAndAddress(const std::string& type,
                                                                       const std::string& address) {
  return WithConnection(
      [&](PostgresConnection& connection) { return connection.RunPrepared(FindCode.name, {type, address}); });
}

InsertResult PostgresLinkStore::Insert(const StoredLink& link) {
  return WithConnection([&](PostgresConnection& connection) -> InsertResult {
    // Each statement commits on its own (no BEGIN): the insert's answer
    // comes after its commit.
    if (connection.RunPrepared(InsertLink.name, {link.code, link.type, link.address})) {
      return {InsertResult::Outcome::Inserted, ""};
    }
    // Rows are never deleted, so a pair that is there now was the conflict.
    if (auto code = connection.RunPrepared(FindCode.name, {link.type, link.address})) {
      return {InsertResult::Outcome::AddressTaken, std::move(*code)};
    }
    return {InsertResult::Outcome::CodeTaken, ""};
  });
}
