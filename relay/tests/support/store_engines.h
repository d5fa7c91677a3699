// The storage of each engine for conformance suites that run one set of
// tests against every engine: a new file, or a new database on the shared
// test cluster (link postgres_test_main.cpp).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "postgres_environment.h"
#include "storage/storage_engine.h"
#include "temp_directory.h"

// Makes the commits of a store opened after it fail while Fail(true).
class CommitFault {
 public:
  virtual ~CommitFault() = default;
  virtual void Fail(bool failing) = 0;
};

// While it lives, another writer holds the storage's write lock, so that
// the store's next write waits for it to go.
using WriteHold = std::shared_ptr<void>;

struct SqliteStorage {
  static constexpr bool OnServer = false;
  static constexpr const char* Name = "Sqlite";

  // Makes inserts into `table` of rows for which `condition` (SQL on NEW)
  // holds fail, as a full disk would fail them, halfway through a
  // transaction.
  void RefuseInserts(const std::string& table, const std::string& condition) const;
  // Runs the test's own SQL on the file: rows as a hand or an older relay
  // may have left them. Control characters are written char(27).
  void Execute(const std::string& sql) const;
  // Whether some connection holds a read transaction open: none that a
  // checkpoint must wait for leaves the write-ahead log emptied.
  bool SomeoneReads() const;

  // The file's writes fail, as on a full disk.
  std::unique_ptr<CommitFault> FailCommits() const;
  // The file's lock for the writers of this process.
  WriteHold HoldWrites() const;

  // The engine over the file, as a relay opens it.
  std::unique_ptr<StorageEngine> Engine() const;

  TempDirectory directory;
  std::string path = directory.File("links.db");
};

struct PostgresStorage {
  static constexpr bool OnServer = true;
  static constexpr const char* Name = "Postgres";

  void RefuseInserts(const std::string& table, const std::string& condition) const;
  // The same on the database; control characters are written chr(27).
  void Execute(const std::string& sql) const;
  // Whether another session of the database has a transaction open.
  bool SomeoneReads() const;

  // A constraint on links that no row passes, checked at commit.
  std::unique_ptr<CommitFault> FailCommits() const;
  // An exclusive lock on links, taken by a transaction of its own.
  WriteHold HoldWrites() const;

  // The engine over the database, its link stores keeping `connections`.
  std::unique_ptr<StorageEngine> Engine(size_t connections) const;

  std::string uri = SharedPostgres()->CreateDatabase();
};

// A test over one store of `Engine`, a storage type above with an Open()
// that makes a new store over it; any number of them share the storage,
// as several relay processes would.
template <class Engine>
class StoreConformance : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (Engine::OnServer) REQUIRE_POSTGRES();
    engine_.emplace();
    store_ = engine_->Open();
  }

  std::optional<Engine> engine_;
  decltype(std::declval<Engine>().Open()) store_;
};

// A test of relays over one database of `Engine`, a storage type above: a
// new file, or a new database on the shared cluster, for each test.
template <class Engine>
class EngineDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (Engine::OnServer) REQUIRE_POSTGRES();
    storage_.emplace();
  }

  // What the relays and the commands take as --db.
  std::string Database() const {
    if constexpr (Engine::OnServer) {
      return storage_->uri;
    } else {
      return storage_->path;
    }
  }

  std::optional<Engine> storage_;
};

// Names the typed tests after the engine rather than by number.
class EngineNames {
 public:
  template <class Engine>
  static std::string GetName(int) {
    return Engine::Name;
  }
};
