// A relay running inside the test process on a free port of 127.0.0.1,
// with its database in a temporary directory, and a client for it.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "config/relay_config.h"
#include "http_client.h"
#include "temp_directory.h"
#include "wiring/relay_instance.h"

inline constexpr const char* FormType = "application/x-www-form-urlencoded";

// The configuration tests start from: any free port on 127.0.0.1, the
// database in `directory`.
RelayConfig TestConfig(const TempDirectory& directory);

class RunningRelay {
 public:
  explicit RunningRelay(const RelayConfig& config);
  ~RunningRelay();

  int port() const { return relay_->port(); }
  // Stops the relay gracefully and waits for the end of Serve(); answers
  // whether nothing had to be cut off.
  bool Stop();
  LinkStore& store() { return relay_->store(); }

  // A new client (one keep-alive connection) to the relay.
  std::unique_ptr<HttpClient> Client() const;
  // One form post to /url.php on a new connection.
  std::optional<HttpReply> PostForm(const std::string& body, const std::string& contentType = FormType) const;
  std::optional<HttpReply> Get(const std::string& path) const;

 private:
  std::unique_ptr<RelayInstance> relay_;
  std::thread serving_;
  bool served_ = false;
};

// The path of a short link ("/Ab3dE9x" of "http://127.0.0.1/Ab3dE9x").
std::string PathOf(const std::string& link);

// The status of `method` ("GET", "HEAD") of `path` on a relay at `port`
// of 127.0.0.1, over a connection of its own; 0 when no answer came.
int StatusOf(int port, const std::string& method, const std::string& path);
