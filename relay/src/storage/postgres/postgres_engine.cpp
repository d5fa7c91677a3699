#include "storage/postgres/postgres_engine.h"

#include <mutex>

#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_batch_store.h"
#include "storage/postgres/postgres_connection.h"
#include "storage/postgres/postgres_link_archive.h"
#include "storage/postgres/postgres_link_store.h"
#include "storage/postgres/postgres_schema.h"
#include "storage/postgres/postgres_replica.h"
#include "storage/postgres/postgres_takedown_store.h"
#include "storage/postgres/postgres_visit_store.h"
#include "storage/postgres/replica_reads.h"

namespace {

// The flusher writes once a second and pages read now and then.
constexpr size_t VisitConnections = 2;
// The poll of the blocks once a second, and a report now and then.
constexpr size_t TakedownConnections = 2;
// A batch is written per bulk post and read per batch page.
constexpr size_t BatchConnections = 2;

class PostgresEngine : public StorageEngine {
 public:
  PostgresEngine(const std::string& uri, const std::string& readUri, size_t connections, EngineAccess access)
      : uri_(uri), readUri_(readUri), connections_(connections), access_(access) {}

  std::unique_ptr<LinkStore> OpenLinks() override {
    RefuseWritingStore(access_, "the link store");
    Prepare();
    auto links = std::make_unique<PostgresLinkStore>(uri_, connections_);
    if (auto replica = Replica()) return std::make_unique<ReplicaReadLinkStore>(std::move(links), replica);
    return links;
  }
  std::unique_ptr<VisitStore> OpenVisits() override {
    RefuseWritingStore(access_, "the visit store");
    Prepare();
    auto visits = std::make_unique<PostgresVisitStore>(uri_, VisitConnections);
    if (auto replica = Replica()) return std::make_unique<ReplicaReadVisitStore>(std::move(visits), replica);
    return visits;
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

  std::string Description() const override {
    std::string description = "database " + PrintableConnectionUri(uri_);
    if (!readUri_.empty()) description += ", read from the replica " + PrintableConnectionUri(readUri_) + " first";
    return description;
  }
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

  // The one replica that the link and visit stores read from, if any;
  // made with the first of them.
  std::shared_ptr<PostgresReplica> Replica() {
    std::lock_guard lock(mutex_);
    if (!replica_ && !readUri_.empty()) replica_ = std::make_shared<PostgresReplica>(readUri_, connections_);
    return replica_;
  }

  std::string uri_;
  std::string readUri_;
  size_t connections_;
  EngineAccess access_;
  std::mutex mutex_;
  bool prepared_ = false;
  std::shared_ptr<PostgresReplica> replica_;
};

}  // namespace

std::unique_ptr<StorageEngine> OpenPostgresEngine(const std::string& uri, size_t connections, EngineAccess access,
                                                  const std::string& readUri) {
  return std::make_unique<PostgresEngine>(uri, readUri, connections, access);
}
