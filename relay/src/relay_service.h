// What the relay does, apart from HTTP: turn a form body into a short link
// or a refusal, a code into its address, and say how it is doing. The
// per-client limits and the cap on stored links are decided here, so that
// whatever front or page asks gets the same answers.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "burst_log.h"
#include "link_backend.h"
#include "link_quota.h"
#include "link_store.h"
#include "link_tally.h"
#include "own_hosts.h"
#include "rate_limiter.h"
#include "refusal.h"
#include "service_limits.h"
#include "storage_watch.h"

using BackendMap = std::map<std::string, std::unique_ptr<LinkBackend>, std::less<>>;

class RelayService {
 public:
  using Clock = std::chrono::steady_clock;

  // `backends` by type token; `ownHosts` are the hosts of the relay's own
  // short links.
  RelayService(LinkStore& store, BackendMap backends, OwnHostSet ownHosts, ServiceLimits limits = {});

  // The short link for the `url` field of `formBody` under its `type`,
  // asked by the client connected from `client` (its IP address as text).
  Checked<std::string> Shorten(std::string_view formBody, const std::string& client);

  // The address behind `code` of a locally minted link; 404 when there is
  // none, 503 when the store is out of reach, 500 when it fails otherwise.
  Checked<std::string> Resolve(const std::string& code);
  // The address behind `code` when it is known without waiting on the
  // store (a code the cache holds); nothing otherwise.
  std::optional<std::string> ResolveAtOnce(const std::string& code);

  struct Health {
    bool ok;                           // the store can write
    bool unreachable;                  // not ok because its server is out of reach
    std::vector<std::string> figures;  // "name: value" lines
  };
  // Probes the store (at most once a second) and gives "links: N/CAP" (or
  // "links: N" without a cap) and "storage: writable|failing|unreachable".
  Health CheckHealth();

 private:
  class ClientGate;

  void RefreshTally(Clock::time_point now);
  void StorageFailed(const StorageError& error, Clock::time_point now);

  LinkStore& store_;
  BackendMap backends_;
  OwnHostSet ownHosts_;
  ServiceLimits limits_;
  std::unique_ptr<RateLimiter> rateLimiter_;  // null: no rate limit
  std::unique_ptr<LinkQuota> quota_;          // null: no quota
  LinkTally tally_;
  StorageWatch storage_;
  BurstLog capLog_;
  BurstLog quotaLog_;
};
