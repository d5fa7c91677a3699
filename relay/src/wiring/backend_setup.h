// The backend of each configured type token.
#pragma once

#include <string>
#include <vector>

#include "config/relay_config.h"
#include "service/relay_service.h"
#include "storage/link_store.h"

BackendMap MakeBackends(const RelayConfig& config, LinkStore& store);

// How many sockets the upstream types' calls may hold open at once: each
// upstream type up to --upstream-concurrency.
size_t UpstreamSocketBound(const RelayConfig& config);

// One line per type token for the start-up log: where its links come from.
// An upstream shows only its host: an operator may have written a secret
// into the template itself.
std::vector<std::string> DescribeBackends(const RelayConfig& config);
