#include "wiring/store_setup.h"

#include "storage/cached_link_store.h"
#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_link_store.h"
#include "storage/postgres/postgres_takedown_store.h"
#include "storage/postgres/postgres_visit_store.h"
#include "storage/sqlite/sqlite_link_store.h"
#include "storage/sqlite/sqlite_takedown_store.h"
#include "storage/sqlite/sqlite_visit_store.h"

namespace {

// The flusher writes once a second and pages read now and then.
constexpr size_t VisitConnections = 2;
// The poll of the blocks once a second, and a report now and then.
constexpr size_t TakedownConnections = 2;

}  // namespace

std::unique_ptr<CachedLinkStore> MakeLinkStore(const RelayConfig& config) {
  std::unique_ptr<LinkStore> store;
  if (IsConnectionUri(config.databasePath)) {
    store = std::make_unique<PostgresLinkStore>(config.databasePath, config.databaseConnections);
  } else {
    store = std::make_unique<SqliteLinkStore>(config.databasePath, config.syncMode);
  }
  return std::make_unique<CachedLinkStore>(std::move(store), config.cacheEntries);
}

std::unique_ptr<VisitStore> MakeVisitStore(const RelayConfig& config) {
  if (IsConnectionUri(config.databasePath)) {
    return std::make_unique<PostgresVisitStore>(config.databasePath, VisitConnections);
  }
  return std::make_unique<SqliteVisitStore>(config.databasePath, config.syncMode);
}

std::unique_ptr<TakedownStore> MakeTakedownStore(const RelayConfig& config) {
  if (IsConnectionUri(config.databasePath)) {
    return std::make_unique<PostgresTakedownStore>(config.databasePath, TakedownConnections);
  }
  return std::make_unique<SqliteTakedownStore>(config.databasePath);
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
