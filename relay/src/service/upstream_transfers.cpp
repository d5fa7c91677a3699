#include "service/upstream_transfers.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/relay_log.h"

namespace {

// How long the thread sleeps in a poll when no socket and no time-out of
// libcurl's wakes it sooner; a Start or End wakes it at once.
constexpr int IdlePollMs = 1000;

}  // namespace

struct UpstreamTransfer {
  using Done = UpstreamTransfers::Done;
  UpstreamRequest request;
  Done done;
  std::unique_ptr<CURL, void (*)(CURL*)> easy{nullptr, curl_easy_cleanup};
  std::string body;
};

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<UpstreamTransfer*>(context);
  const size_t bytes = size * count;
  if (transfer.body.size() + bytes > transfer.request.maxBodyBytes) {
    return 0;  // makes curl fail with a write error
  }
  transfer.body.append(data, bytes);
  return bytes;
}

UpstreamReply Unreachable(std::string failure) {
  UpstreamReply reply;
  reply.failure = std::move(failure);
  return reply;
}

// A callback that throws ends only its own call, never the thread.
void Tell(const UpstreamTransfers::Done& done, UpstreamReply reply) {
  try {
    done(std::move(reply));
  } catch (const std::exception& error) {
    LogLine(std::string("upstream answer failed: ") + error.what());
  }
}

}  // namespace

namespace {

// Not thread-safe itself; transfers are made at start-up, before serving.
void* ReadyMulti() {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return curl_multi_init();
}

}  // namespace

UpstreamTransfers::UpstreamTransfers(size_t keptConnections) : multi_(ReadyMulti()) {
  if (multi_ != nullptr) {
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(keptConnections));
    thread_ = std::thread([this] { Drive(); });
  }
}

UpstreamTransfers::~UpstreamTransfers() {
  End();
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void UpstreamTransfers::Start(UpstreamRequest request, Done done) {
  auto transfer = std::make_unique<UpstreamTransfer>();
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  {
    std::lock_guard lock(mutex_);
    if (!ending_ && multi_ != nullptr) {
      handedOver_.push_back(std::move(transfer));
      curl_multi_wakeup(multi_);
      return;
    }
  }
  Tell(transfer->done, Unreachable("the relay is stopping"));
}

void UpstreamTransfers::End() {
  {
    std::lock_guard lock(mutex_);
    if (ending_) return;
    ending_ = true;
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }
  if (thread_.joinable()) thread_.join();
  // The thread is gone: what it left is ours to tell.
  for (auto& transfer : inFlight_) {
    curl_multi_remove_handle(multi_, transfer->easy.get());
    Tell(transfer->done, Unreachable("the relay is stopping"));
  }
  inFlight_.clear();
  for (auto& transfer : handedOver_) Tell(transfer->done, Unreachable("the relay is stopping"));
  handedOver_.clear();
}

void UpstreamTransfers::Drive() {
  for (;;) {
    std::vector<std::unique_ptr<UpstreamTransfer>> added;
    {
      std::lock_guard lock(mutex_);
      if (ending_) return;
      added.swap(handedOver_);
    }
    for (auto& transfer : added) {
      transfer->easy.reset(curl_easy_init());
      CURL* easy = transfer->easy.get();
      if (easy == nullptr) {
        Tell(transfer->done, Unreachable("no transfer could be made"));
        continue;
      }
      const UpstreamRequest& request = transfer->request;
      curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
      curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(std::min(request.connectTimeout, request.timeout).count()));
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
      curl_easy_setopt(easy, CURLOPT_USERAGENT, "tessaro-relay/1.0");
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
      if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        Tell(transfer->done, Unreachable("the transfer could not be started"));
        continue;
      }
      inFlight_.push_back(std::move(transfer));
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
    }
    curl_multi_poll(multi_, nullptr, 0, IdlePollMs, nullptr);
  }
}

void UpstreamTransfers::Finish(void* easy, int code) {
  curl_multi_remove_handle(multi_, easy);
  const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                  [easy](const std::unique_ptr<UpstreamTransfer>& transfer) { return transfer->easy.get() == easy; });
  if (found == inFlight_.end()) return;
  std::unique_ptr<UpstreamTransfer> transfer = std::move(*found);
  inFlight_.erase(found);

  UpstreamReply reply;
  const auto result = static_cast<CURLcode>(code);
  if (result == CURLE_OK) {
    reply.ending = UpstreamReply::Ending::Answered;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(transfer->body);
  } else {
    reply.failure = curl_easy_strerror(result);
    if (result == CURLE_OPERATION_TIMEDOUT) reply.ending = UpstreamReply::Ending::TimedOut;
    if (result == CURLE_WRITE_ERROR) reply.ending = UpstreamReply::Ending::TooLong;
  }
  Tell(transfer->done, std::move(reply));
}
