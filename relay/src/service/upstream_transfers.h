// HTTP GETs to upstreams, all on one libcurl multi handle driven by one
// thread of its own: a call that waits on a slow upstream waits on its
// socket only, and no thread is held per call, however many are in flight.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct UpstreamRequest {
  std::string url;
  std::chrono::milliseconds connectTimeout;
  std::chrono::milliseconds timeout;  // the whole call, connecting included
  size_t maxBodyBytes;                // a longer body ends the call as TooLong
};

struct UpstreamReply {
  enum class Ending { Answered, TimedOut, TooLong, Unreachable };
  Ending ending = Ending::Unreachable;
  std::string failure;  // libcurl's words for a call that did not get its answer
  long status = 0;      // of an answered call
  std::string body;
};

// One call in flight, as the thread keeps it.
struct UpstreamTransfer;

class UpstreamTransfers {
 public:
  // Keeps at most `keptConnections` connections open between calls.
  explicit UpstreamTransfers(size_t keptConnections);
  // Ends the calls still in flight, each told as Unreachable.
  ~UpstreamTransfers();
  UpstreamTransfers(const UpstreamTransfers&) = delete;
  UpstreamTransfers& operator=(const UpstreamTransfers&) = delete;

  // Starts `request` and returns: `done` is told its reply exactly once,
  // on the transfers' thread (so it must not wait), or at once when the
  // transfers have been ended. Redirects are never followed, only http
  // and https are spoken, and TLS peers are verified.
  using Done = std::function<void(UpstreamReply reply)>;
  void Start(UpstreamRequest request, Done done);

  // Ends every call in flight, each told as Unreachable, and the thread;
  // later calls are told so at once. For a server that stops: no reply
  // comes after it has let its connections go.
  void End();

 private:
  // The thread's loop: adds what Start handed over, drives the sockets and
  // tells the calls that ended.
  void Drive();
  void Finish(void* easy, int code);

  void* multi_;  // CURLM*, only the thread (and End, after it) touches it
  std::mutex mutex_;
  std::vector<std::unique_ptr<UpstreamTransfer>> handedOver_;  // by Start, not added yet
  bool ending_ = false;
  std::vector<std::unique_ptr<UpstreamTransfer>> inFlight_;  // the thread's own
  std::thread thread_;
};
