// The links in one SQLite file (WAL mode), shared safely by the worker
// threads of one relay and by other relay processes on the same machine.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link_store.h"

class SqliteConnection;
class SqliteStatement;

enum class SyncMode {
  Full,    // every answered link is on disk: survives a power cut too
  Normal,  // survives a crash of the relay; a power cut may drop the last links
};

class SqliteLinkStore : public LinkStore {
 public:
  SqliteLinkStore(const std::string& path, SyncMode syncMode);
  ~SqliteLinkStore() override;

  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  InsertResult Insert(const StoredLink& link) override;


 private:
  struct Connection;
  class ReaderLease;

  std::unique_ptr<Connection> OpenConnection() const;

  std::string path_;
  SyncMode syncMode_;
  // SQLite lets one writer in at a time; queuing writers here instead of
  // in SQLite's busy handler avoids its millisecond sleeps.
  std::mutex writerMutex_;
  std::unique_ptr<Connection> writer_;
  // Readers run side by side (WAL); idle ones wait here for the next query.
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
};
