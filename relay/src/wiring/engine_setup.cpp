/*
 * Chooses the storage engine by the form of the database setting: a connection URI opens
 * PostgreSQL, anything else is taken as the path of a SQLite file. The sync mode goes to SQLite
 * alone, the connection count and read URI to PostgreSQL alone.
 */
#include "wiring/engine_setup.h"

#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_engine.h"
#include "storage/sqlite/sqlite_engine.h"

std::unique_ptr<StorageEngine> OpenEngine(const RelayConfig& config, EngineAccess access) {
  if (IsConnectionUri(config.databasePath)) {
    return OpenPostgresEngine(config.databasePath, config.databaseConnections, access, config.databaseReadUri);
  }
  return OpenSqliteEngine(config.databasePath, config.syncMode, access);
}

std::unique_ptr<CachedLinkStore> OpenCachedLinks(StorageEngine& engine, const RelayConfig& config) {
  return std::make_unique<CachedLinkStore>(engine.OpenLinks(), config.cacheEntries);
}
