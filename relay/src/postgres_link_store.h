// The links in a PostgreSQL database, shared by any number of relay
// processes on any number of machines.
#pragma once

#include <memory>
#include <string>

#include "link_store.h"
#include "postgres_pool.h"

class PostgresLinkStore : public LinkStore {
 public:
  // Connects to `uri` (libpq's syntax) and creates or migrates the schema;
  // throws StorageError, naming the server without its password, when it
  // cannot. Keeps at most `connections` connections open.
  PostgresLinkStore(const std::string& uri, size_t connections);
  ~PostgresLinkStore() override;

  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  // Returns once the link's transaction is committed and flushed.
  InsertResult Insert(const StoredLink& link) override;

 private:
  std::unique_ptr<PostgresConnection> OpenConnection() const;
  template <class Query>
  auto WithConnection(const Query& query);

  std::string uri_;
  std::string printableUri_;
  PostgresPool pool_;
};
