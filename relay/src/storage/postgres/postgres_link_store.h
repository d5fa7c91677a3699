// The links in a PostgreSQL database, shared by any number of relay
// processes on any number of machines.
#pragma once

#include <memory>
#include <string>

#include "storage/insert_queue.h"
#include "storage/link_store.h"
#include "storage/postgres/postgres_pool.h"

class PostgresLinkStore : public LinkStore {
 public:
  // Over the database at `uri` (libpq's syntax), whose schema is prepared
  // (OpenPostgresEngine does it); connects when a query needs it, and
  // throws StorageError then, naming the server without its password,
  // when it cannot. Keeps at most `connections` connections open.
  PostgresLinkStore(const std::string& uri, size_t connections);
  ~PostgresLinkStore() override;

  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  bool InsertTellsRepeats() const override { return true; }
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  // Returns once the link's transaction is committed and flushed. Inserts
  // are written by threads of the store's own, in groups: all that
  // arrived while the writers were busy go in one statement, so one
  // commit, on one connection; several groups are written at once, on
  // connections of their own, and the pair's unique index decides between
  // them.
  InsertResult Insert(const StoredLink& link) override;
  // The same, handed to the writers; `done` is told on one of them.
  void InsertLater(const StoredLink& link, InsertDone done) override { inserts_.InsertLater(link, std::move(done)); }
  void AwaitInsertsHandedOver() override { inserts_.AwaitHandedOver(); }
  // One statement for all of them.
  std::vector<std::optional<std::string>> FindCodesByTypeAndAddresses(
      const std::string& type, const std::vector<std::string>& addresses) override;
  std::optional<LinkRecord> FindLink(const std::string& code) override;
  std::optional<Target> FindTarget(const std::string& code) override;
  // One statement on its own, so one commit: of the primary, never of a
  // standby, as it may write.
  EndingVisit VisitEnding(const std::string& code, bool count) override;
  // One statement, so one transaction, for the whole batch, and one more
  // to look up the pairs found taken.
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override;
  // The highest id, found in the primary key's index without a scan: rows
  // are deleted only by the rare delete command, so it is the count, or a
  // little above it where an insert that lost a race used up an id.
  std::uint64_t CountLinks() override;
  // Rewrites the one row of table write_probe, committed and flushed.
  void ProbeWrite() override;
  Servers DatabaseServers() const override { return {pool_.Server(), pool_.Server()}; }

  // How many groups the writers have taken, how many inserts wait for
  // the next one, and how many groups may be written at once.
  InsertQueue::Figures WriteFigures() const { return inserts_.figures(); }

 private:
  template <class Query>
  auto WithConnection(const Query& query);
  std::vector<InsertResult> WriteLinks(const std::vector<const StoredLink*>& links);
  InsertResult WriteLink(const StoredLink& link);

  std::string uri_;
  std::string printableUri_;
  PostgresPool pool_;
  InsertQueue inserts_;  // after the pool, which it writes through
};
