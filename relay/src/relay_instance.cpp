/*
 * Builds the relay's parts from one configuration and runs the server over them. Requests go from
 * server_ through routes_ to service_, which uses the store and the visit counter, so each part is
 * handed a reference to one it depends on. Bind comes before Serve, and the visits are stopped
 * only after serving has ended.
 */
#include "relay_instance.h"

#include <algorithm>
#include <thread>

#include "backend_setup.h"
#include "server/descriptor_budget.h"
#include "store_setup.h"

RelayInstance::RelayInstance(const RelayConfig& config)
    : config_(config),
      store_(MakeLinkStore(config)),
      visits_(MakeVisitStore(config), config.countVisits, std::chrono::seconds(1), config.zoneOffset),
      service_(*store_, MakeBackends(config, *store_), config.OwnHosts(), config.limits, &visits_),
      routes_(service_,
              [this] {
                // Reads server_, which is built after routes_; this works because the lambda runs
                // only when a health answer is made.
                return std::vector<std::string>{"connections: " + std::to_string(server_.ServedConnections()) + "/" +
                                                std::to_string(server_.MaxConnections())};
              },
              config.trustedProxies, config.zoneOffset),
      server_(LimitsOf(config), routes_) {}

ServerSettings RelayInstance::LimitsOf(const RelayConfig& config) {
  ServerSettings limits;
  // hardware_concurrency() may answer 0 when the count is unknown.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // On 4 cores, 0 gives 4 threads, 2 gives 2 and 16 gives 4.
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
