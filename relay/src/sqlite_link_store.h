// The links in one SQLite file (WAL mode), shared safely by the worker
// threads of one relay and by other relay processes on the same machine.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link_store.h"
#include "sync_mode.h"

class SqliteConnection;
class SqliteStatement;

class SqliteLinkStore : public LinkStore {
 public:
  SqliteLinkStore(const std::string& path, SyncMode syncMode);
  ~SqliteLinkStore() override;

  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  // Inserts that arrive together are written in one transaction, with one
  // flush to disk for all of them; each returns once its batch is durable.
  InsertResult Insert(const StoredLink& link) override;

 private:
  struct Connection;
  class ReaderLease;
  struct PendingInsert;

  std::unique_ptr<Connection> OpenConnection() const;
  void WriteBatch(const std::vector<PendingInsert*>& batch);
  InsertResult InsertOne(const StoredLink& link);

  std::string path_;
  SyncMode syncMode_;
  // SQLite lets one writer in at a time; queuing writers here instead of
  // in SQLite's busy handler avoids its millisecond sleeps, and lets one
  // of them write for all.
  std::mutex queueMutex_;
  std::condition_variable batchWritten_;
  std::vector<PendingInsert*> queue_;
  bool writing_ = false;
  std::unique_ptr<Connection> writer_;  // used by the thread writing a batch
  // Readers run side by side (WAL); idle ones wait here for the next query.
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
};
