/*
 * Hands reports from the threads that call Tell to one worker thread through a queue guarded by
 * mutex_. Run takes out the report whose try is due soonest, posts it with the lock released, and
 * puts it back with a later time if the post failed. Post reads the link's address and counts from
 * the store anew at each try, so a retried report carries current figures. The queue lives in
 * memory only: reports still waiting when the object is destroyed are not posted.
 */
#include "takedowns/report_webhook.h"

#include <curl/curl.h>

#include <boost/json.hpp>

#include <algorithm>

#include "core/relay_log.h"
#include "core/utc_time.h"
#include "metrics/relay_metrics.h"

namespace {

constexpr std::chrono::hours KeepTrying{1};
constexpr std::chrono::seconds LongestPause{300};
constexpr long PostTimeoutMs = 10000;

// libcurl fails a transfer whose write callback returns less than it was given, so the whole size
// is claimed.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

std::string ReportJson(const ReportNotice& notice, const std::string& address, std::int64_t visits,
                       std::int64_t creatorLinks) {
  return boost::json::serialize(boost::json::object{{"code", notice.code},
                                                    {"address", address},
                                                    {"reason", notice.reason},
                                                    {"contact", notice.contact},
                                                    {"reported_at", FormatIsoTime(notice.reportedAt)},
                                                    {"visits", visits},
                                                    {"creator_links", creatorLinks}});
}

ReportWebhook::ReportWebhook(std::string url, TakedownStore& store)
    : url_(std::move(url)), store_(store), failures_("cannot post reports to --report-webhook", LogLine) {
  // Started in the body, once the members that Run uses have been built.
  thread_ = std::thread([this] { Run(); });
}

ReportWebhook::~ReportWebhook() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that Run cannot miss it between its check and its wait.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReportWebhook::Tell(ReportNotice notice) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= MaxWaitingReports) {
      LogLine("report of " + notice.code + " not posted to --report-webhook: " + std::to_string(MaxWaitingReports) +
              " reports wait already");
      Metrics().reportWebhookPosts.Add({"dropped"});
      return;
    }
    waiting_.push_back({std::move(notice), now + KeepTrying, now});
  }
  wake_.notify_all();
}

void ReportWebhook::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (waiting_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto soonest = std::min_element(waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) {
      return a.nextTry < b.nextTry;
    });
    if (soonest->nextTry > std::chrono::steady_clock::now()) {
      wake_.wait_until(lock, soonest->nextTry);
      continue;
    }
    // Taken out before unlocking, since a Tell meanwhile may grow the deque and invalidate the
    // iterator.
    Waiting due = std::move(*soonest);
    waiting_.erase(soonest);
    lock.unlock();
    const std::string failure = Post(due.notice);
    const auto now = std::chrono::steady_clock::now();
    lock.lock();
    if (failure.empty()) {
      Metrics().reportWebhookPosts.Add({"posted"});
      failures_.Ended(now);
      continue;
    }
    Metrics().reportWebhookPosts.Add({"failed"});
    failures_.Occurred(failure, now);
    // Judged by when the next try would fall, so a report may be given up a little before its hour
    // is over: with a pause of 300 seconds, a failure at minute 56 ends it.
    if (now + due.pause > due.giveUpAt) {
      LogLine("report of " + due.notice.code + " given up after an hour of failed posts to --report-webhook");
      Metrics().reportWebhookPosts.Add({"given_up"});
      continue;
    }
    due.nextTry = now + due.pause;
    // The pauses run 1, 2, 4 and so on to 256 seconds, then stay at 300.
    due.pause = std::min(due.pause * 2, LongestPause);
    waiting_.push_back(std::move(due));
  }
}

std::string ReportWebhook::Post(const ReportNotice& notice) {
  std::string address;
  std::int64_t visits = 0;
  std::int64_t creatorLinks = 0;
  try {
    const auto link = store_.Show(notice.code);
    // A link no longer found still has its report posted, with an empty address and 0 visits.
    if (link) {
      address = link->address;
      visits = link->visits;
    }
    if (const auto creator = store_.CreatorOf(notice.code); creator && creator->state == CreatorMark::State::Kept) {
      creatorLinks = store_.CountByCreator(creator->mark);
    }
  } catch (const StorageError& error) {
    return std::string("the database failed: ") + error.what();
  }
  const std::string body = ReportJson(notice, address, visits, creatorLinks);
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return "cannot start an HTTP client";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer, so body must outlive curl_easy_perform.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, PostTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
  const CURLcode rc = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  if (rc != CURLE_OK) return curl_easy_strerror(rc);
  // libcurl follows no redirects unless told to, so a 3xx answer counts as a failed try too.
  if (status < 200 || status > 299) return "the receiver answered " + std::to_string(status);
  return "";
}
