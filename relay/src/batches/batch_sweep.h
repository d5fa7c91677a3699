// Drops batch records older than --batch-days, so that a batch's page
// lasts as long as its campaign and no longer; the links stay. At start
// and then every hour, on a thread of its own. Every relay of a database
// sweeps; a sweep finds what another left.
#pragma once

#include <chrono>

#include "storage/batch_store.h"
#include "storage/record_sweep.h"

class BatchSweep : public RecordSweep {
 public:
  // SweepOnce drops the batches made before now less `keep`.
  BatchSweep(BatchStore& store, std::chrono::days keep, Now now = std::chrono::system_clock::now)
      : RecordSweep([&store](std::chrono::sys_seconds before) { return store.DropCreatedBefore(before); }, keep,
                    {"dropped", "batches", "batch-days", "cannot drop old batches"}, now) {}
};
