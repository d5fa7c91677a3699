// The running count of stored links against the cap: read from the store
// at start and every few seconds (other relays may share the store),
// counted up by this relay's own inserts in between, so that no request
// waits for a count of the table.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

class StoredLinkCount {
 public:
  using Clock = std::chrono::steady_clock;

  // `cap` 0: no cap, only the count.
  explicit StoredLinkCount(std::uint64_t cap, Clock::duration refresh = std::chrono::seconds(10));

  // Whether the figure is to be read from the store again (it never was,
  // or `refresh` has passed); yes for one caller at a time.
  bool RefreshDue(Clock::time_point now);
  // The store's own count, read at `now` after RefreshDue said yes. When
  // none of this relay's own links was being stored around the read, the
  // read is the figure (links deleted by hand included). Otherwise the read
  // may or may not have seen them, and none may be counted twice: the
  // figure is the larger of this relay's running count and the read less
  // the places still held. Alone on its store the relay so counts exactly;
  // beside others it may miss a few of theirs until the next read.
  void Refreshed(std::uint64_t stored, Clock::time_point now);

  // Holds a place for one new link: false when the cap leaves none, or
  // fewer than `spare` more beside it.
  bool Reserve(std::uint64_t spare = 0);
  // What became of a held place: the link was stored, or not after all.
  void Settle(bool stored);

  std::uint64_t count() const;
  std::uint64_t cap() const { return cap_; }

 private:
  std::uint64_t cap_;
  Clock::duration refresh_;
  mutable std::mutex mutex_;
  std::uint64_t stored_ = 0;
  std::uint64_t reserved_ = 0;
  bool known_ = false;
  bool reading_ = false;           // between RefreshDue's yes and Refreshed
  bool storedWhileReading_ = false;
  Clock::time_point refreshedAt_;
};
