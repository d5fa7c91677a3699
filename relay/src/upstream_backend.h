// Short links fetched from a plain-text shortener API ("format=simple").
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "burst_log.h"
#include "link_backend.h"

struct UpstreamSettings {
  std::string urlTemplate;  // with {url} and optionally {secret}
  std::string secret;
  // Both well under the 18 s the program waits for its answer.
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds totalTimeout{8000};
  // Calls in flight at once; the next ones are refused at once, so that a
  // stalled upstream holds only this many workers and never the others'.
  size_t maxInFlight = 16;
};

class UpstreamBackend : public LinkBackend {
 public:
  explicit UpstreamBackend(UpstreamSettings settings);

  // A failure is logged with the type and the reason only: the request
  // address holds the secret and the user's address. The upstream's
  // redirects are not followed: a shortener API answers its link in the
  // body, and a redirect could steer the relay to any address, internal
  // ones too. Stores nothing, so `gate` is not asked.
  Checked<std::string> Shorten(const std::string& type, const std::string& address, NewLinkGate& gate) override;

 private:
  UpstreamSettings settings_;
  std::atomic<size_t> inFlight_{0};
  BurstLog busyLog_;
};
