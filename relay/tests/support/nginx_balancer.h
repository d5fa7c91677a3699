// nginx in front of relays, started the way an operator starts it: the
// site the project ships (relay/nginx-relay.conf) with its upstream servers
// and its listen address turned into test ports of 127.0.0.1, included by
// a main configuration of the test's own in a temporary directory (the
// -p prefix), in the foreground (daemon off) with a pid file. When the test
// runs as root the workers run as an unprivileged user, which is all they
// need: the master reads the configuration and opens the logs. Stopped
// when it goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "temp_directory.h"

// The server name of another site on the same port, served before the
// relay's, and what it answers to every request.
inline constexpr const char* OtherSiteName = "other.example";
inline constexpr const char* OtherSiteAnswer = "another site";

// The shipped site `site` with the relays on `relayPorts` of 127.0.0.1 as
// its upstream servers and 127.0.0.1:`port` as where it listens. Throws
// std::runtime_error when the lines it replaces are not in `site`.
std::string SiteForTest(const std::string& site, int port, const std::vector<int>& relayPorts);

class NginxBalancer {
 public:
  // Whether an nginx binary is installed.
  static bool Installed();

  // Starts nginx with the shipped site over `relayPorts`, on a free port;
  // throws std::runtime_error with nginx's error log when it does not
  // come up.
  explicit NginxBalancer(const std::vector<int>& relayPorts);
  ~NginxBalancer();
  NginxBalancer(const NginxBalancer&) = delete;
  NginxBalancer& operator=(const NginxBalancer&) = delete;

  int port() const { return port_; }

 private:
  // Writes the configuration for `port` and starts nginx; false when it
  // exited (its port taken meanwhile, for one).
  bool Start(int port, const std::vector<int>& relayPorts);
  void StopServer();
  std::string ErrorLog() const;

  TempDirectory directory_;
  pid_t pid_ = -1;
  int port_ = 0;
};
