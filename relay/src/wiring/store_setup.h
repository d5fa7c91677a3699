// The stores the configuration asks for: a database file, or a PostgreSQL
// server named by a connection URI, with the cache of redirects in front
// of the link store.
#pragma once

#include <memory>
#include <string>

#include "config/relay_config.h"
#include "storage/cached_link_store.h"
#include "storage/takedown_store.h"
#include "storage/visit_store.h"

// Opens the store; throws StorageError when it cannot.
std::unique_ptr<CachedLinkStore> MakeLinkStore(const RelayConfig& config);

// Where visits are counted: the same engine and the same database file or
// server as MakeLinkStore's, so that counts sit beside their links. Throws
// StorageError when it cannot open it.
std::unique_ptr<VisitStore> MakeVisitStore(const RelayConfig& config);

// Where blocks and reports are kept: beside the links, opened after
// MakeLinkStore has prepared the database. Throws
// StorageError when it cannot open it.
std::unique_ptr<TakedownStore> MakeTakedownStore(const RelayConfig& config);

// "database <file or URI>" for the start-up line, never with a password.
std::string DescribeStore(const RelayConfig& config);

// The one line for an operator whose store failed to open with `reason`:
// what failed and how to fix it.
std::string StoreFailureLine(const RelayConfig& config, const std::string& reason);
