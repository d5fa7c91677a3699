// The records of bulk posts: each batch's id, when it was made and what
// its lines became, kept in the database so that every relay on it shows
// the same batch. What the lines hold is the batch book's own text; the
// store keeps it whole and never looks inside.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/link_store.h"  // StorageError

struct StoredBatch {
  std::string id;
  std::chrono::sys_seconds created;
  std::string content;

  bool operator==(const StoredBatch&) const = default;
};

class BatchStore {
 public:
  virtual ~BatchStore() = default;

  // Stores `batch`, committed before it returns; throws StorageError.
  virtual void Insert(const StoredBatch& batch) = 0;

  // The batch of `id`, nothing when there is none.
  virtual std::optional<StoredBatch> Find(const std::string& id) = 0;

  // Drops every batch made before `before` and answers how many; the
  // links of their lines stay.
  virtual std::int64_t DropCreatedBefore(std::chrono::sys_seconds before) = 0;

  // Calls `each` with every batch, oldest first.
  virtual void ExportAll(const std::function<void(const StoredBatch&)>& each) = 0;

  // Stores `batches` in one transaction and answers, in order, whether
  // each went in: false for an id that is there already, which is left as
  // it is.
  virtual std::vector<bool> Import(const std::vector<StoredBatch>& batches) = 0;
};
