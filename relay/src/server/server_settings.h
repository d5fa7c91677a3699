// What a server is told at start: its threads, its cap on open connections
// and each connection's deadlines. The relay's defaults of these are the
// initialisers here and nowhere else: the configuration starts from them.
#pragma once

#include <chrono>
#include <cstddef>

// Connections held open at once unless the descriptor limit allows fewer.
inline constexpr size_t DefaultConnectionCap = 10000;

struct ConnectionLimits {
  std::chrono::seconds requestTimeout{10};
  std::chrono::seconds keepAliveTimeout{5};
  size_t maxRequests = 1000;  // per connection, as the Keep-Alive header says
};

struct ServerSettings {
  size_t ioThreads = 1;
  size_t workerThreads = 64;
  size_t maxConnections = DefaultConnectionCap;
  ConnectionLimits times;
};
