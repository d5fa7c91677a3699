/*
 * Works out a cutoff time from an age in days, hands it to the caller's drop function and logs the
 * outcome. Start repeats this on a timer, and failureLog_ carries the state of a failure run from
 * one sweep to the next.
 */
#include "storage/record_sweep.h"

#include "core/relay_log.h"
#include "storage/link_store.h"

namespace {

constexpr std::chrono::hours SweepInterval{1};

}  // namespace

RecordSweep::RecordSweep(Drop drop, std::chrono::days keep, Wording wording, Now now)
    : drop_(std::move(drop)),
      keep_(keep),
      wording_(std::move(wording)),
      now_(now),
      failureLog_(wording_.failure, LogLine) {}

std::int64_t RecordSweep::SweepOnce() {
  const auto failureNow = FailureRunLog::Clock::now();
  try {
    const std::int64_t swept = drop_(std::chrono::floor<std::chrono::seconds>(now_() - keep_));
    failureLog_.Ended(failureNow);
    if (swept > 0) {
      LogLine(wording_.done + " " + std::to_string(swept) + " " + wording_.what + " older than " +
              std::to_string(keep_.count()) + " days (--" + wording_.option + ")");
    }
    return swept;
  } catch (const StorageError& error) {
    failureLog_.Occurred(OneLine(error.what()), failureNow);
    // Keeps a failed sweep apart from one that found nothing, which answers 0.
    return -1;
  }
}

void RecordSweep::Start() { task_.Start(SweepInterval, [this] { SweepOnce(); }); }
