// Clears creator marks once they are older than --creator-days, so that a
// mark serves moderation of fresh abuse and does not become a record of
// who made what: at start and then every hour, on a thread of its own.
// Every relay of a database sweeps; a sweep finds what another left.
#pragma once

#include <chrono>

#include "storage/record_sweep.h"
#include "storage/takedown_store.h"

class CreatorMarkSweep : public RecordSweep {
 public:
  // SweepOnce clears the marks made before now less `keep`.
  CreatorMarkSweep(TakedownStore& store, std::chrono::days keep, Now now = std::chrono::system_clock::now)
      : RecordSweep([&store](std::chrono::sys_seconds before) { return store.ClearCreatorMarks(before); }, keep,
                    {"cleared the creator marks of", "links", "creator-days", "cannot clear old creator marks"}, now) {}
};
