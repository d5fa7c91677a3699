// The server engine: everything the relay keeps, in one PostgreSQL
// database shared by any number of relays.
#pragma once

#include <memory>
#include <string>

#include "storage/storage_engine.h"

// The engine of the database at `uri` (libpq's syntax); connects when a
// store is asked for. The link store keeps at most `connections`
// connections open, the others a few of their own. With a `readUri` (a hot
// standby of it), links and visits are read there first (replica_reads.h).
std::unique_ptr<StorageEngine> OpenPostgresEngine(const std::string& uri, size_t connections, EngineAccess access,
                                                  const std::string& readUri = "");
