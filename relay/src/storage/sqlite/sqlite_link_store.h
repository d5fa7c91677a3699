// The links in one SQLite file (WAL mode), shared safely by the worker
// threads of one relay and by other relay processes on the same machine.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/grouped_writes.h"
#include "storage/insert_queue.h"
#include "storage/link_store.h"
#include "storage/sync_mode.h"

class SqliteConnection;
class SqliteStatement;

class SqliteLinkStore : public LinkStore {
 public:
  // Over a file whose schema is prepared (OpenSqliteEngine does it).
  SqliteLinkStore(const std::string& path, SyncMode syncMode);
  ~SqliteLinkStore() override;

  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  // Inserts are written by one thread of the store's own, in groups: all
  // that arrived while the previous group was written go in one
  // transaction, with one flush to disk; each returns once its group is
  // durable.
  InsertResult Insert(const StoredLink& link) override;
  // The same, handed to the writer; `done` is told on it.
  void InsertLater(const StoredLink& link, InsertDone done) override { inserts_->InsertLater(link, std::move(done)); }
  void AwaitInsertsHandedOver() override { inserts_->AwaitHandedOver(); }
  std::optional<LinkRecord> FindLink(const std::string& code) override;
  std::optional<Target> FindTarget(const std::string& code) override;
  // Counted visits are written in groups of their own (GroupedWrites),
  // beside the insert queue's: a redirect waits for no group of inserts.
  EndingVisit VisitEnding(const std::string& code, bool count) override;
  // A batch is one entry of the queue of inserts, so it shares its
  // transaction with the inserts queued beside it and never spans two.
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override;
  // The highest id: rows are deleted only by the rare delete command, so
  // it is the count or a little above it, found in the table's b-tree
  // without a scan.
  std::uint64_t CountLinks() override;
  // Rewrites the one row of a table of its own.
  void ProbeWrite() override;

  // How many groups the writer has taken, and how many inserts wait for
  // the next one.
  InsertQueue::Figures WriteFigures() const { return inserts_->figures(); }

 private:
  struct Connection;
  class ReaderLease;
  struct Prober;
  struct EndState;

  using VisitWrites = GroupedWrites<std::string, std::optional<EndState>>;

  static std::optional<EndState> ReadEndState(SqliteStatement& statement, const std::string& code);
  // One visit taken of each of `codes` in one transaction, on the visitor.
  std::vector<std::optional<EndState>> TakeVisits(const std::vector<const std::string*>& codes);
  std::unique_ptr<Connection> OpenConnection() const;
  std::vector<InsertResult> WriteGroup(const std::vector<const StoredLink*>& links);
  InsertResult InsertOne(const StoredLink& link);

  std::string path_;
  SyncMode syncMode_;
  std::unique_ptr<Connection> writer_;         // the insert queue's thread's only
  std::shared_ptr<std::mutex> fileWriteLock_;  // SqliteWriteLock
  // Readers run side by side (WAL); idle ones wait here for the next query.
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
  // The write probe's own connection, opened at the first probe and again
  // after one that failed (the file may have been replaced).
  std::mutex proberMutex_;
  std::unique_ptr<Prober> prober_;
  // The connection that counted visits are written on, opened at the
  // first, by the writer of each group in turn.
  std::unique_ptr<Connection> visitor_;
  std::unique_ptr<VisitWrites> visits_;
  // SQLite lets one writer in at a time: one thread writes for all, rather
  // than many meeting in its busy handler and its millisecond sleeps.
  // Last, so that it stops before what it writes with goes.
  std::unique_ptr<InsertQueue> inserts_;
};
