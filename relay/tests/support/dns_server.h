// DNS servers for the tests of the blocklist lookups: Debian's dnsmasq
// started as a child in the foreground on a free port of 127.0.0.1,
// answering fixed addresses for the names given and "no such name" for
// the rest of its local zone, with every query in its log; and a server
// that reads every query and never answers one.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_directory.h"

class DnsmasqServer {
 public:
  // `zone` is answered locally; `addresses` are (name, IPv4 address)
  // pairs, each also answering the names under it, with `ttl` seconds.
  // Throws std::runtime_error when dnsmasq does not come up.
  DnsmasqServer(const std::string& zone, const std::vector<std::pair<std::string, std::string>>& addresses,
                int ttl = 300);
  ~DnsmasqServer();
  DnsmasqServer(const DnsmasqServer&) = delete;
  DnsmasqServer& operator=(const DnsmasqServer&) = delete;

  // "127.0.0.1:PORT", as --dns-server takes it.
  std::string Address() const;
  // How many A queries of names ending in `suffix` it has logged.
  size_t QueriesOf(const std::string& suffix) const;

 private:
  TempDirectory directory_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A UDP socket on a free port of 127.0.0.1 that reads and never replies.
class SilentDnsServer {
 public:
  SilentDnsServer();
  ~SilentDnsServer();
  SilentDnsServer(const SilentDnsServer&) = delete;
  SilentDnsServer& operator=(const SilentDnsServer&) = delete;

  std::string Address() const;
  size_t QueriesRead() const { return read_; }

 private:
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> read_{0};
  std::thread reader_;
};
