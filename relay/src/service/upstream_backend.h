// Short links fetched from a plain-text shortener API ("format=simple").
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "core/failure_run_log.h"
#include "service/link_backend.h"
#include "service/upstream_transfers.h"

struct UpstreamSettings {
  std::string urlTemplate;  // with {url} and optionally {secret}
  std::string secret;
  // Both well under the 18 s the program waits for its answer.
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds totalTimeout{8000};
  // Calls in flight at once; the next ones are refused at once, so that a
  // stalled upstream holds only this many sockets, and the descriptors
  // stay within their budget.
  size_t maxInFlight = 16;
};

class UpstreamBackend : public LinkBackend {
 public:
  // Its calls go out on `transfers`, which the relay's upstream types
  // share; null: on transfers of its own.
  explicit UpstreamBackend(UpstreamSettings settings, std::shared_ptr<UpstreamTransfers> transfers = nullptr);

  // A failure is logged with the type and the reason only: the request
  // address holds the secret and the user's address. The upstream's
  // redirects are not followed: a shortener API answers its link in the
  // body, and a redirect could steer the relay to any address, internal
  // ones too. Stores nothing, so `checks` is not asked.
  Checked<std::string> Shorten(const std::string& type, const std::string& address, NewLinkChecks& checks) override;
  // The same, told later on the transfers' thread: nothing waits but the
  // call's socket, so waiting posts take no worker and `--threads` does
  // not bound them.
  void ShortenLater(const std::string& type, const std::string& address, std::shared_ptr<NewLinkChecks> checks,
                    LinkDone done) override;

  // The lines of a batch one after another, all within the time one call
  // may take: a batch holds its worker no longer than a single post would,
  // however slow the upstream. The lines not asked by then get the
  // time-out line. An upstream mints its own codes, so a line that wants
  // a name is refused.
  std::vector<Checked<std::string>> ShortenBatch(const std::string& type, std::span<const LinkWish> wishes,
                                                 std::span<NewLinkChecks* const> checks) override;

  // Ends the calls in flight (for a server that lets its connections go).
  void EndWaits() override;

 private:
  // One call that gives up after `timeout`, counted, told to `done`.
  void Ask(const std::string& type, const std::string& address, std::chrono::milliseconds timeout, LinkDone done);

  UpstreamSettings settings_;
  std::shared_ptr<UpstreamTransfers> transfers_;
  // Shared with the calls' callbacks, which the transfers may tell after
  // this backend is gone.
  std::shared_ptr<std::atomic<size_t>> inFlight_ = std::make_shared<std::atomic<size_t>>(0);
  FailureRunLog busyLog_;
};
