// Screens the hosts of new addresses against DNS blocklists (--dnsbl):
// each host is looked up as HOST.ZONE in every zone, all lookups of a
// request in parallel and each name once, however many lines or requests
// ask for it at once; answers are kept for their TTL in a bounded cache.
// A lookup unanswered within the timeout counts as not listed, unless
// the operator chose to refuse then (--dnsbl-fail closed).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <deque>
#include <unordered_map>
#include <vector>

#include "screening/dns_lookups.h"

struct DnsblSettings {
  std::vector<std::string> zones;
  std::string server;  // "HOST:PORT", or "" for the system's resolvers
  bool failClosed = false;
  std::chrono::milliseconds timeout{1000};
  std::size_t cacheEntries = 100000;
};

struct DnsblVerdict {
  enum class Kind {
    Clean,
    Listed,      // by `zone`
    Unanswered,  // some zone gave no answer in time (or failed), none listed it
  };
  Kind kind = Kind::Clean;
  std::string zone;
};

class DnsblScreen {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws std::runtime_error when the lookups cannot be set up.
  explicit DnsblScreen(DnsblSettings settings);
  ~DnsblScreen();

  // Starts the lookups of `host` that are neither cached nor in flight,
  // without waiting for them.
  void Prefetch(std::string_view host);
  // What the zones say of `host`, waiting for its lookups at most until
  // the timeout from when they started.
  DnsblVerdict Verdict(std::string_view host);

  bool failClosed() const { return settings_.failClosed; }
  const std::vector<std::string>& zones() const { return settings_.zones; }

 private:
  enum class State { Pending, Listed, Clean, Refused, Unanswered };
  struct Entry {
    State state = State::Pending;
    Clock::time_point started;
    Clock::time_point expires;
  };

  // Starts the lookup of `name` in `zone` unless it is known; the caller
  // holds mutex_.
  void Start(const std::string& zone, const std::string& name, Clock::time_point now);
  void Answered(const std::string& zone, const std::string& name, Clock::time_point started, const DnsAnswer& answer);
  void Evict(Clock::time_point now);

  DnsblSettings settings_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;  // names in the order they were first looked up, for eviction
  std::set<std::string> refusedZones_;  // logged once each
  std::unique_ptr<DnsLookups> lookups_;  // last: its callbacks end before the rest goes
};
