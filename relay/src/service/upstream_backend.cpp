#include "service/upstream_backend.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "metrics/relay_metrics.h"
#include "service/upstream_answer.h"
#include "service/url_template.h"

namespace {

// A short link answer is a line; anything much longer is not one.
constexpr size_t MaxAnswerBytes = 16 * 1024;

size_t CollectAnswer(char* data, size_t size, size_t count, void* context) {
  auto& answer = *static_cast<std::string*>(context);
  const size_t bytes = size * count;
  if (answer.size() + bytes > MaxAnswerBytes) return 0;  // makes curl fail with a write error
  answer.append(data, bytes);
  return bytes;
}

// How a call ended, in the words the metrics count it under.
const char* UpstreamOutcome(const Checked<std::string>& link) {
  if (link.ok()) return "ok";
  const std::string& message = link.refusal().message;
  if (message == message::UpstreamBusy) return "busy";
  if (message == message::UpstreamTimeout) return "timeout";
  if (message == message::UpstreamUnreachable) return "unreachable";
  return "bad_answer";
}

Refusal TransferFailure(const std::string& type, CURLcode code) {
  LogLine("upstream for " + type + " failed: " + curl_easy_strerror(code));
  if (code == CURLE_OPERATION_TIMEDOUT) return Refusal{504, message::UpstreamTimeout};
  if (code == CURLE_WRITE_ERROR) return Refusal{502, message::UpstreamBadAnswer};
  return Refusal{502, message::UpstreamUnreachable};
}

// One of the calls in flight, counted while it lasts.
class InFlightSlot {
 public:
  InFlightSlot(std::atomic<size_t>& inFlight, size_t most) : inFlight_(inFlight) {
    taken_ = inFlight_.fetch_add(1) < most;
    if (!taken_) inFlight_.fetch_sub(1);
  }
  ~InFlightSlot() {
    if (taken_) inFlight_.fetch_sub(1);
  }
  InFlightSlot(const InFlightSlot&) = delete;
  InFlightSlot& operator=(const InFlightSlot&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<size_t>& inFlight_;
  bool taken_;
};

std::string WithoutLinkReason(long status) {
  std::string reason = "answered HTTP " + std::to_string(status) + " without a link";
  if (status >= 300 && status < 400) reason += " (a redirect, not followed: give the template the address it leads to)";
  return reason;
}

}  // namespace

UpstreamBackend::UpstreamBackend(UpstreamSettings settings)
    : settings_(std::move(settings)), busyLog_("upstream busy", LogLine) {
  // Not thread-safe itself; backends are made at start-up, before serving.
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Checked<std::string> UpstreamBackend::Shorten(const std::string& type, const std::string& address, NewLinkChecks&) {
  return Ask(type, address, settings_.totalTimeout);
}

std::vector<Checked<std::string>> UpstreamBackend::ShortenBatch(const std::string& type,
                                                                std::span<const LinkWish> wishes,
                                                                std::span<NewLinkChecks* const>) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + settings_.totalTimeout;
  std::vector<Checked<std::string>> links;
  links.reserve(wishes.size());
  for (const LinkWish& wish : wishes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!wish.name.empty()) {
      links.push_back(Refusal{400, message::NamesNotOffered});
    } else if (left.count() <= 0) {
      links.push_back(Refusal{504, message::UpstreamTimeout});
    } else {
      links.push_back(Ask(type, wish.address, left));
    }
  }
  return links;
}

Checked<std::string> UpstreamBackend::Ask(const std::string& type, const std::string& address,
                                          std::chrono::milliseconds timeout) {
  auto link = Call(type, address, timeout);
  Metrics().upstreamCalls.Add({type, UpstreamOutcome(link)});
  return link;
}

Checked<std::string> UpstreamBackend::Call(const std::string& type, const std::string& address,
                                           std::chrono::milliseconds timeout) {
  const InFlightSlot slot(inFlight_, settings_.maxInFlight);
  if (!slot.taken()) {
    busyLog_.Occurred(type + ": " + std::to_string(settings_.maxInFlight) +
                          " calls in flight, as many as --upstream-concurrency allows",
                      std::chrono::steady_clock::now());
    return Refusal{503, message::UpstreamBusy, 1};
  }
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Refusal{502, message::UpstreamUnreachable};
  const std::string requestUrl = ExpandTemplate(settings_.urlTemplate, address, settings_.secret);
  std::string answer;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, requestUrl.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(settings_.connectTimeout, timeout).count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "tessaro-relay/1.0");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectAnswer);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) return TransferFailure(type, code);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  auto link = ReadUpstreamAnswer(status, answer);
  if (!link.ok()) LogLine("upstream for " + type + " " + WithoutLinkReason(status));
  return link;
}
