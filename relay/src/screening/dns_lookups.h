// A-record lookups through c-ares, any number in flight at once on one
// thread of their own that polls the resolver's sockets: a caller hands in
// a name and a callback and never waits, so that a thousand lookups cost
// one thread rather than a thousand blocked workers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct DnsAnswer {
  enum class Status {
    Found,     // `addresses` hold the A records
    NotFound,  // no such name, or no A record for it
    TimedOut,  // no answer within the timeout
    Failed,    // any other error (refused, malformed answer)
  };
  Status status = Status::Failed;
  std::vector<std::uint32_t> addresses;  // host byte order
  std::chrono::seconds ttl{0};           // the least of the records' TTLs
};

class DnsLookups {
 public:
  // `server`: "HOST:PORT" (an IPv6 host in brackets) to ask, or "" for
  // the system's resolvers; each lookup is given up after `timeout`, asked
  // once. Throws std::runtime_error when c-ares cannot be set up.
  DnsLookups(const std::string& server, std::chrono::milliseconds timeout);
  ~DnsLookups();
  DnsLookups(const DnsLookups&) = delete;
  DnsLookups& operator=(const DnsLookups&) = delete;

  // Looks up the A records of `name` and calls `done` with the answer, on
  // the lookups' thread; `done` must be quick and must not call Lookup.
  void Lookup(std::string name, std::function<void(const DnsAnswer&)> done);

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};
