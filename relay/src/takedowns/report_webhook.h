// Tells the operator of each new abuse report as it comes: posts it as
// JSON to --report-webhook from a thread of its own, so the reporter's
// answer never waits for it, and tries again with growing pauses for an
// hour while the receiver is down or failing. Each failed try is logged
// (once a minute in a run of them) and counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "storage/takedown_store.h"
#include "core/failure_run_log.h"

// Reports waiting to be posted, at most; past it a new one is dropped with
// a log line rather than the relay's memory growing while the receiver is
// down.
inline constexpr std::size_t MaxWaitingReports = 10000;

struct ReportNotice {
  std::string code;
  std::string reason;
  std::string contact;
  std::chrono::sys_seconds reportedAt;
};

// The JSON object posted for `notice` of the link to `address`, with its
// `visits` and the `creatorLinks` that share its creator's mark (0: none
// kept).
std::string ReportJson(const ReportNotice& notice, const std::string& address, std::int64_t visits,
                       std::int64_t creatorLinks);

class ReportWebhook {
 public:
  // Posts to `url` (http or https); `store` gives each report's link, its
  // visits and its creator's links when it is posted.
  ReportWebhook(std::string url, TakedownStore& store);
  ~ReportWebhook();
  ReportWebhook(const ReportWebhook&) = delete;
  ReportWebhook& operator=(const ReportWebhook&) = delete;

  // Queues `notice` and returns at once.
  void Tell(ReportNotice notice);

 private:
  struct Waiting {
    ReportNotice notice;
    std::chrono::steady_clock::time_point giveUpAt;
    std::chrono::steady_clock::time_point nextTry;
    std::chrono::seconds pause{1};
  };

  void Run();
  // One try: "" when the receiver took it, else why not.
  std::string Post(const ReportNotice& notice);

  std::string url_;
  TakedownStore& store_;
  FailureRunLog failures_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Waiting> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};
