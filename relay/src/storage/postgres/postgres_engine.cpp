#include "storage/postgres/postgres_engine.h"

#include <mutex>

#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_batch_store.h"
#include "storage/postgres/postgres_connection.h"
#include "storage/postgres/postgres_link_archive.h"
#include "storage/postgres/postgres_link_store.h"
#include "storage/postgres/postgres_schema.h"
#include "storage/postgres/postgres_takedown_store.h"
#include "storage/postgres/postgres_visit_store.h"

namespace {

// The flusher writes once a second and pages read now and then.
constexpr size_t VisitConnections = 2;
// The poll of the blocks once a second, and a report now and then.
constexpr size_t TakedownConnections = 2;
// A batch is written per bulk post and read per batch page.
constexpr size_t BatchConnections = 2;

class PostgresEngine : public StorageEngine {
 public:
  PostgresEngine(const std::string& uri, size_t connections, EngineAccess access)
      : uri_(uri), connections_(connections), access_(access) {}

  std::unique_ptr<LinkStore> OpenLinks() override {
    RefuseWritingStore(access_, "the link store");
    Prepare();
    return std::make_unique<PostgresLinkStore>(uri_, connections_);
  }
  std::unique_ptr<VisitStore> OpenVisits() override {
    RefuseWritingStore(access_, "the visit store");
    Prepare();
    return std::make_unique<PostgresVisitStore>(uri_, VisitConnections);
  }
  std::unique_ptr<TakedownStore> OpenTakedowns() override {
    Prepare();
    return std::make_unique<PostgresTakedownStore>(uri_, TakedownConnections);
  }
  std::unique_ptr<LinkArchive> OpenArchive() override {
    Prepare();
    return std::make_unique<PostgresLinkArchive>(uri_);
  }
  std::unique_ptr<BatchStore> OpenBatches() override {
    Prepare();
    return std::make_unique<PostgresBatchStore>(uri_, BatchConnections);
  }

  std::string Description() const override { return "database " + PrintableConnectionUri(uri_); }
  std::string FailureHint() const override {
    return "check that the server runs and takes this user, with its password in PGPASSWORD, a pgpass file or a "
           "private --config file; or name another server with --db";
  }

 private:
  // The schema must exist before any store's connections prepare their
  // statements. A read-only engine writes nothing: it takes the database
  // as it finds it, or refuses it.
  void Prepare() {
    std::lock_guard lock(mutex_);
    if (prepared_) return;
    PostgresConnection setup(uri_, PrintableConnectionUri(uri_));
    if (access_ == EngineAccess::ReadOnly) CheckSchema(setup);
    else PrepareSchema(setup);
    prepared_ = true;
  }

  std::string uri_;
  size_t connections_;
  EngineAccess access_;
  std::mutex mutex_;
  bool prepared_ = false;
};

}  // namespace

std::unique_ptr<StorageEngine> OpenPostgresEngine(const std::string& uri, size_t connections, EngineAccess access) {
  return std::make_unique<PostgresEngine>(uri, connections, access);
}
