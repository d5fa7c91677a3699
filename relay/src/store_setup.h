// The link store the configuration asks for: a database file, or a
// PostgreSQL server named by a connection URI, with the cache of
// redirects in front of either.
#pragma once

#include <memory>
#include <string>

#include "link_store.h"
#include "relay_config.h"

// Opens the store; throws StorageError when it cannot.
std::unique_ptr<LinkStore> MakeLinkStore(const RelayConfig& config);

// "database <file or URI>" for the start-up line, never with a password.
std::string DescribeStore(const RelayConfig& config);

// The one line for an operator whose store failed to open with `reason`:
// what failed and how to fix it.
std::string StoreFailureLine(const RelayConfig& config, const std::string& reason);
