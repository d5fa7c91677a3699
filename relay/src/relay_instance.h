// One relay put together from its configuration: store, backends, service,
// routes and server, in the order they depend on each other.
#pragma once

#include <atomic>
#include <memory>

#include "relay_config.h"
#include "relay_http_server.h"
#include "relay_service.h"
#include "sqlite_link_store.h"

class RelayInstance {
 public:
  // Opens the database; throws StorageError when it cannot.
  explicit RelayInstance(const RelayConfig& config);

  // Binds the configured address: 0, or the errno of the failed bind.
  int Bind();
  // The port bound, also when the configuration asked for any free one.
  int port() const { return port_; }

  // Serves until Stop(); answers whether it ended without a failure.
  bool Serve();
  // Ends Serve(), also one that another thread is only about to begin: a
  // stop that came before the server ran would otherwise be lost.
  void Stop();

  LinkStore& store() { return *store_; }

 private:
  static ConnectionLimits LimitsOf(const RelayConfig& config);

  RelayConfig config_;
  std::unique_ptr<SqliteLinkStore> store_;
  RelayService service_;
  RelayHttpServer server_;
  int port_ = 0;
  std::atomic<bool> serveEnded_{false};
};
