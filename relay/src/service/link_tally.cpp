/*
 * Holds stored links and places reserved for links under way against a cap, so that racing
 * requests cannot pass it together; a successful Reserve needs one Settle.
 */
#include "service/link_tally.h"

LinkTally::LinkTally(std::uint64_t cap, Clock::duration refresh) : cap_(cap), refresh_(refresh) {}

bool LinkTally::RefreshDue(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (known_ && now - refreshedAt_ < refresh_) return false;
  // Claimed now, so that the others go on with the figure they have.
  known_ = true;
  refreshedAt_ = now;
  return true;
}

void LinkTally::Refreshed(std::uint64_t stored, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  stored_ = stored;
  refreshedAt_ = now;
}

bool LinkTally::Reserve() {
  std::lock_guard lock(mutex_);
  // With a cap of 10, 8 stored and 2 reserved refuse the next; a cap of 0 never refuses.
  if (cap_ != 0 && stored_ + reserved_ >= cap_) return false;
  ++reserved_;
  return true;
}

void LinkTally::Settle(bool stored) {
  std::lock_guard lock(mutex_);
  if (reserved_ > 0) --reserved_;
  if (stored) ++stored_;
}

std::uint64_t LinkTally::count() const {
  std::lock_guard lock(mutex_);
  return stored_;
}
