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

// Where the site under test listens and what it stands in front of.
struct SiteSettings {
  int port = 0;                 // for the site's port 80
  std::vector<int> relayPorts;  // its upstream servers, on 127.0.0.1
  int httpsPort = 0;            // for its port 443; 0: the site without HTTPS
  std::string certificate;      // with httpsPort, the certificate and key files
  std::string key;
  int adminPort = 0;  // with httpsPort, the admin listener its #admin block proxies to; 0: none
};

class NginxBalancer {
 public:
  // Whether an nginx binary is installed.
  static bool Installed();

  // Starts nginx with the shipped site over `relayPorts`, on a free port,
  // and with `https` also with the site's pages on HTTPS on another, with a
  // certificate of its own for s.example; throws std::runtime_error with
  // nginx's error log when it does not come up. With `adminPort` (and
  // `https`), its #admin block is taken in too, proxying to that port.
  explicit NginxBalancer(const std::vector<int>& relayPorts, bool https = false, int adminPort = 0);
  ~NginxBalancer();
  NginxBalancer(const NginxBalancer&) = delete;
  NginxBalancer& operator=(const NginxBalancer&) = delete;

  int port() const { return port_; }
  int httpsPort() const { return httpsPort_; }

 private:
  // Writes the configuration for `settings` and starts nginx; false when
  // it exited (a port taken meanwhile, for one).
  bool Start(const SiteSettings& settings);
  void StopServer();
  std::string ErrorLog() const;

  TempDirectory directory_;
  pid_t pid_ = -1;
  int port_ = 0;
  int httpsPort_ = 0;
};

// What curl prints for one request over HTTPS to 127.0.0.1:`httpsPort` as
// s.example (the certificate is the site's own, so not checked), with
// `curlOptions` (e.g. "-i --data 'a=1'") before the address.
std::string CurlToSite(int httpsPort, const std::string& path, const std::string& curlOptions = "");
