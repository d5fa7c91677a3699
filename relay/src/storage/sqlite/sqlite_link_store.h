// The links in one SQLite file (WAL mode), shared safely by the worker
// threads of one relay and by other relay processes on the same machine.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "storage/link_store.h"
#include "storage/sync_mode.h"

class SqliteConnection;
class SqliteStatement;

class SqliteLinkStore : public LinkStore {
 public:
  SqliteLinkStore(const std::string& path, SyncMode syncMode);
  ~SqliteLinkStore() override;

  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  // Inserts that arrive together are written in one transaction, with one
  // flush to disk for all of them; each returns once its group is durable.
  InsertResult Insert(const StoredLink& link) override;
  std::optional<LinkRecord> FindLink(const std::string& code) override;
  // A batch is one entry of the queue of inserts, so it shares its
  // transaction with the inserts queued beside it and never spans two.
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override;
  // The highest id: rows are never deleted, so it is the count, found in
  // the table's b-tree without a scan.
  std::uint64_t CountLinks() override;
  // Rewrites the one row of a table of its own.
  void ProbeWrite() override;

 private:
  struct Connection;
  class ReaderLease;
  struct PendingInsert;
  struct Prober;

  std::unique_ptr<Connection> OpenConnection() const;
  std::vector<InsertResult> Write(std::span<const StoredLink> links);
  void WriteGroup(const std::vector<PendingInsert*>& group);
  InsertResult InsertOne(const StoredLink& link);

  std::string path_;
  SyncMode syncMode_;
  // SQLite lets one writer in at a time; queuing writers here instead of
  // in SQLite's busy handler avoids its millisecond sleeps, and lets one
  // of them write for all.
  std::mutex queueMutex_;
  std::condition_variable groupWritten_;
  std::vector<PendingInsert*> queue_;
  bool writing_ = false;
  std::unique_ptr<Connection> writer_;         // used by the thread writing a group
  std::shared_ptr<std::mutex> fileWriteLock_;  // SqliteWriteLock
  // Readers run side by side (WAL); idle ones wait here for the next query.
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
  // The write probe's own connection, opened at the first probe and again
  // after one that failed (the file may have been replaced).
  std::mutex proberMutex_;
  std::unique_ptr<Prober> prober_;
};
