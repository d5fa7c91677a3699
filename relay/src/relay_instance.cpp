#include "relay_instance.h"

#include <thread>

#include "backend_setup.h"
#include "relay_routes.h"

RelayInstance::RelayInstance(const RelayConfig& config)
    : config_(config),
      store_(std::make_unique<SqliteLinkStore>(config.databasePath, config.syncMode)),
      service_(*store_, MakeBackends(config, *store_), config.OwnHosts(), config.limits),
      server_(LimitsOf(config)) {
  InstallRoutes(server_, service_);
}

ConnectionLimits RelayInstance::LimitsOf(const RelayConfig& config) {
  ConnectionLimits limits;
  limits.threads = config.threads;
  limits.requestTimeout = config.requestTimeout;
  limits.keepAliveTimeout = config.keepAliveTimeout;
  return limits;
}

int RelayInstance::Bind() { return server_.Bind(config_.listen, port_); }

bool RelayInstance::Serve() {
  const bool ok = server_.listen_after_bind();
  serveEnded_ = true;
  return ok;
}

void RelayInstance::Stop() {
  while (!server_.is_running() && !serveEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_.stop();
}
