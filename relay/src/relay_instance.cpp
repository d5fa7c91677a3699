#include "relay_instance.h"

#include <algorithm>
#include <thread>

#include "backend_setup.h"
#include "server/descriptor_budget.h"
#include "store_setup.h"

RelayInstance::RelayInstance(const RelayConfig& config)
    : config_(config),
      store_(MakeLinkStore(config)),
      visits_(MakeVisitStore(config), config.countVisits),
      service_(*store_, MakeBackends(config, *store_), config.OwnHosts(), config.limits, &visits_),
      routes_(service_,
              [this] {
                return std::vector<std::string>{"connections: " + std::to_string(server_.ServedConnections()) + "/" +
                                                std::to_string(server_.MaxConnections())};
              },
              config.trustedProxies),
      server_(LimitsOf(config), routes_) {}

ServerLimits RelayInstance::LimitsOf(const RelayConfig& config) {
  ServerLimits limits;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  limits.ioThreads = config.ioThreads == 0 ? cores : std::min(config.ioThreads, cores);
  limits.workerThreads = config.threads;
  limits.maxConnections =
      config.maxConnections != 0 ? config.maxConnections : DefaultMaxConnections(DescriptorLimit(), config.threads);
  limits.times.requestTimeout = config.requestTimeout;
  limits.times.keepAliveTimeout = config.keepAliveTimeout;
  return limits;
}

int RelayInstance::Bind() { return server_.Bind(config_.listen, port_); }

bool RelayInstance::Serve() {
  const bool clean = server_.Serve();
  // No redirect counts any more.
  visits_.Stop();
  return clean;
}

void RelayInstance::Stop() { server_.Stop(); }
