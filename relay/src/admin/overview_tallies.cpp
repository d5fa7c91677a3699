#include "admin/overview_tallies.h"

OverviewTallier::OverviewTallier(TakedownStore& store, std::chrono::seconds refreshEvery)
    : store_(store), refreshEvery_(refreshEvery) {}

OverviewTallier::~OverviewTallier() {
  if (thread_.joinable()) thread_.join();
}

std::optional<OverviewTallies> OverviewTallier::Latest(std::chrono::sys_seconds now) {
  std::lock_guard lock(mutex_);
  if (!counting_ && (!started_ || now - *started_ >= refreshEvery_)) {
    // The thread of the count before has ended (counting_ is false), so
    // joining it here waits for nothing.
    if (thread_.joinable()) thread_.join();
    counting_ = true;
    started_ = now;
    thread_ = std::thread([this, now] { Count(now); });
  }
  return latest_;
}

std::optional<OverviewTallies> OverviewTallier::WaitForCount(std::chrono::sys_seconds since,
                                                             std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  counted_.wait_for(lock, bound, [&] { return latest_ && latest_->asOf >= since; });
  return latest_;
}

void OverviewTallier::Count(std::chrono::sys_seconds now) {
  OverviewTallies tallies{now, {}, {}, ""};
  try {
    tallies.hosts = store_.TopHostsSince(now - OverviewWindow, OverviewTopCount);
    tallies.creators = store_.TopCreatorsSince(now - OverviewWindow, OverviewTopCount);
  } catch (const StorageError& error) {
    tallies.failure = error.what();
  }
  {
    std::lock_guard lock(mutex_);
    // A failed count keeps the figures of the last good one on show.
    if (!tallies.failure.empty() && latest_) {
      latest_->failure = tallies.failure;
    } else {
      latest_ = std::move(tallies);
    }
    counting_ = false;
  }
  counted_.notify_all();
}
