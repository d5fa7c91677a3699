#include "limits/stored_link_count.h"

#include <algorithm>

StoredLinkCount::StoredLinkCount(std::uint64_t cap, Clock::duration refresh) : cap_(cap), refresh_(refresh) {}

bool StoredLinkCount::RefreshDue(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (known_ && now - refreshedAt_ < refresh_) return false;
  // Claimed now, so that the others go on with the figure they have.
  known_ = true;
  refreshedAt_ = now;
  reading_ = true;
  storedWhileReading_ = false;
  return true;
}

void StoredLinkCount::Refreshed(std::uint64_t stored, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!storedWhileReading_ && reserved_ == 0) {
    stored_ = stored;
  } else {
    // A held place may be a link the read already saw; it is counted when
    // it settles.
    const std::uint64_t seenWithoutHeld = stored > reserved_ ? stored - reserved_ : 0;
    stored_ = std::max(stored_, seenWithoutHeld);
  }
  reading_ = false;
  refreshedAt_ = now;
}

bool StoredLinkCount::Reserve(std::uint64_t spare) {
  std::lock_guard lock(mutex_);
  if (cap_ != 0 && stored_ + reserved_ + spare >= cap_) return false;
  ++reserved_;
  return true;
}

void StoredLinkCount::Settle(bool stored) {
  std::lock_guard lock(mutex_);
  if (reserved_ > 0) --reserved_;
  if (!stored) return;
  ++stored_;
  if (reading_) storedWhileReading_ = true;
}

std::uint64_t StoredLinkCount::count() const {
  std::lock_guard lock(mutex_);
  return stored_;
}
