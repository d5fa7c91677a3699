// The batches of bulk posts: each kept under a new id when its lines are
// answered, and shown later with the visits of its links, read for all
// its links at once.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "batches/batch_record.h"
#include "core/failure_run_log.h"
#include "service/batch.h"
#include "storage/batch_store.h"
#include "visits/visit_counting.h"

// A batch with the visits of its lines: the total of each and its days
// of the ChartDays days ending `today`; none for a line without a code.
struct BatchFigures {
  BatchRecord record;
  std::vector<LinkVisits> visits;  // one per line
  std::chrono::sys_days today;
};

class BatchBook {
 public:
  // `visits` reads the links' visits (null: every link shows none).
  BatchBook(BatchStore& store, VisitCounting* visits);

  // Keeps the batch of `lines` posted under `type` at `now`, `codes[i]`
  // being the code of line i's link where the relay serves it; answers its
  // id, or nothing when the store failed (logged, once for a run of
  // failures): the links are made whether or not their batch is kept.
  std::optional<std::string> Keep(const std::string& type, const std::vector<ShortenedLine>& lines,
                                  const std::vector<std::string>& codes, std::chrono::sys_seconds now);

  // The batch of `id` with its figures on `today`; nothing for an id of
  // no batch. Throws StorageError, StorageDamaged for a record it cannot
  // read.
  std::optional<BatchFigures> Find(const std::string& id, std::chrono::sys_days today);

 private:
  BatchStore& store_;
  VisitCounting* visits_;
  FailureRunLog keepFailures_;
};
