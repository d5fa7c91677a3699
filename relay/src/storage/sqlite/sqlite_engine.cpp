#include "storage/sqlite/sqlite_engine.h"

#include <sys/stat.h>

#include <mutex>

#include "storage/sqlite/sqlite_batch_store.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_link_archive.h"
#include "storage/sqlite/sqlite_link_store.h"
#include "storage/sqlite/sqlite_quick_check.h"
#include "storage/sqlite/sqlite_schema.h"
#include "storage/sqlite/sqlite_takedown_store.h"
#include "storage/sqlite/sqlite_visit_store.h"

namespace {

// How long the check of the file may hold up the start; a file too large
// for it is checked as far as it goes, and by its reads afterwards.
constexpr std::chrono::seconds StartCheckBudget{3};

class SqliteEngine : public StorageEngine {
 public:
  SqliteEngine(const std::string& path, SyncMode syncMode, EngineAccess access)
      : path_(path), syncMode_(syncMode), access_(access) {}

  std::unique_ptr<LinkStore> OpenLinks() override {
    RefuseWritingStore(access_, "the link store");
    Prepare();
    return std::make_unique<SqliteLinkStore>(path_, syncMode_);
  }
  std::unique_ptr<VisitStore> OpenVisits() override {
    RefuseWritingStore(access_, "the visit store");
    Prepare();
    return std::make_unique<SqliteVisitStore>(path_, syncMode_);
  }
  std::unique_ptr<TakedownStore> OpenTakedowns() override {
    Prepare();
    return std::make_unique<SqliteTakedownStore>(path_, Opening());
  }
  std::unique_ptr<LinkArchive> OpenArchive() override {
    Prepare();
    return std::make_unique<SqliteLinkArchive>(path_, Opening());
  }
  std::unique_ptr<BatchStore> OpenBatches() override {
    Prepare();
    return std::make_unique<SqliteBatchStore>(path_, Opening());
  }

  std::string Description() const override { return "database " + path_; }
  std::string FailureHint() const override { return "choose another file with --db"; }

 private:
  SqliteOpening Opening() const {
    return access_ == EngineAccess::ReadOnly ? SqliteOpening::ReadOnly : SqliteOpening::ReadWrite;
  }

  // The schema must exist before the statements of any store's connection
  // are prepared, so it is set up on a connection of its own first, with
  // a quick check that refuses a damaged file in one line. A read-only
  // engine writes nothing: it takes the file as it finds it, or refuses it.
  void Prepare() {
    std::lock_guard lock(mutex_);
    if (prepared_) return;
    struct stat status {};
    if (access_ != EngineAccess::Create && ::stat(path_.c_str(), &status) != 0) {
      throw StorageError("there is no database file " + path_);
    }
    SqliteConnection setup(path_, Opening());
    if (const auto problem = QuickCheckProblem(setup.handle(), StartCheckBudget)) {
      throw StorageDamaged(path_ + " is damaged (" + *problem + "): restore it from a backup");
    }
    if (access_ == EngineAccess::ReadOnly) CheckSqliteSchema(setup, path_);
    else PrepareSqliteFile(setup, path_);
    prepared_ = true;
  }

  std::string path_;
  SyncMode syncMode_;
  EngineAccess access_;
  std::mutex mutex_;
  bool prepared_ = false;
};

}  // namespace

std::unique_ptr<StorageEngine> OpenSqliteEngine(const std::string& path, SyncMode syncMode, EngineAccess access) {
  return std::make_unique<SqliteEngine>(path, syncMode, access);
}
