// The one place that tells which engine --db names: a database file, or a
// PostgreSQL server named by a connection URI.
#pragma once

#include <memory>

#include "config/relay_config.h"
#include "storage/cached_link_store.h"
#include "storage/storage_engine.h"

// The engine of the configuration's database, opened for `access`; it
// connects when its first store is asked for.
std::unique_ptr<StorageEngine> OpenEngine(const RelayConfig& config, EngineAccess access);

// The link store of `engine` with the configuration's cache of redirects
// in front, as the relay serves from it.
std::unique_ptr<CachedLinkStore> OpenCachedLinks(StorageEngine& engine, const RelayConfig& config);
