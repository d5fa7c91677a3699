// The batches of bulk posts in the SQLite file of their links.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "storage/batch_store.h"
#include "storage/sqlite/sqlite_connection.h"

class SqliteBatchStore : public BatchStore {
 public:
  // Over a file whose schema is prepared (OpenSqliteEngine does it); a
  // read-only store finds and exports, and fails every change.
  explicit SqliteBatchStore(const std::string& path, SqliteOpening opening = SqliteOpening::ReadWrite);
  ~SqliteBatchStore() override;

  void Insert(const StoredBatch& batch) override;
  std::optional<StoredBatch> Find(const std::string& id) override;
  std::int64_t DropCreatedBefore(std::chrono::sys_seconds before) override;
  void ExportAll(const std::function<void(const StoredBatch&)>& each) override;
  std::vector<bool> Import(const std::vector<StoredBatch>& batches) override;

 private:
  struct Statements;

  std::shared_ptr<std::mutex> fileWriteLock_;
  // A batch is written once per bulk post and read per page: one
  // connection is plenty.
  std::mutex mutex_;
  SqliteConnection db_;
  std::unique_ptr<Statements> statements_;
};
