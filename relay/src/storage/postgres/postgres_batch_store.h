// The batches of bulk posts in the relay's PostgreSQL database, shared by
// every relay on it.
#pragma once

#include <string>

#include "storage/batch_store.h"
#include "storage/postgres/postgres_pool.h"

class PostgresBatchStore : public BatchStore {
 public:
  // Over the database at `uri` (libpq's syntax), whose schema is prepared
  // (OpenPostgresEngine does it); keeps at most `connections` open.
  PostgresBatchStore(const std::string& uri, size_t connections);
  ~PostgresBatchStore() override;

  // Fit to run twice, as the pool may: a batch found stored under its id
  // is the one that went in.
  void Insert(const StoredBatch& batch) override;
  std::optional<StoredBatch> Find(const std::string& id) override;
  std::int64_t DropCreatedBefore(std::chrono::sys_seconds before) override;
  // From one snapshot, a hundred batches at a time.
  void ExportAll(const std::function<void(const StoredBatch&)>& each) override;
  std::vector<bool> Import(const std::vector<StoredBatch>& batches) override;

 private:
  std::string uri_;
  std::string printableUri_;
  PostgresPool pool_;
};
