/*
 * Chooses the engine by one test, IsConnectionUri on databasePath, and words the failure advice by
 * the same test, so the two agree. An engine that cannot open throws before the cache is made.
 */
#include "store_setup.h"

#include "cached_link_store.h"
#include "connection_uri.h"
#include "postgres_link_store.h"
#include "sqlite_link_store.h"

std::unique_ptr<LinkStore> MakeLinkStore(const RelayConfig& config) {
  std::unique_ptr<LinkStore> store;
  if (IsConnectionUri(config.databasePath)) {
    // The connection count applies to this engine alone, as syncMode does to SQLite.
    store = std::make_unique<PostgresLinkStore>(config.databasePath, config.databaseConnections);
  } else {
    store = std::make_unique<SqliteLinkStore>(config.databasePath, config.syncMode);
  }
  // The cache takes ownership of the engine's store, so callers hold and destroy just the wrapper.
  return std::make_unique<CachedLinkStore>(std::move(store), config.cacheEntries);
}

std::string DescribeStore(const RelayConfig& config) {
  return "database " + PrintableConnectionUri(config.databasePath);
}

std::string StoreFailureLine(const RelayConfig& config, const std::string& reason) {
  const std::string fix = IsConnectionUri(config.databasePath)
                              ? "check that the server runs and takes this user, with its password in PGPASSWORD, "
                                "a pgpass file or a private --config file; or name another server with --db"
                              : "choose another file with --db";
  return "cannot use database: " + reason + " (" + fix + ")";
}
