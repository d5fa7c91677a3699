// How many connections the relay can hold open: each takes a descriptor,
// and the store, the upstream calls and the log need some of their own.
#pragma once

#include <cstddef>

#include "server/server_settings.h"

// Raises the soft limit on open descriptors to the hard one, as a server
// that holds many connections should; answers the soft limit now in force.
size_t RaiseDescriptorLimit();

// The soft limit on open descriptors.
size_t DescriptorLimit();

// The default cap on open connections under `descriptorLimit`, leaving
// room for what `workerThreads` workers open (a database connection each),
// for the `upstreamSockets` that calls to upstream services may hold open
// at once (they wait on their sockets, not on workers) and for connections
// that are refused past the cap.
size_t DefaultMaxConnections(size_t descriptorLimit, size_t workerThreads, size_t upstreamSockets);
