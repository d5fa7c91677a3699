// The engine that the configuration names, a file or a PostgreSQL server:
// the stores it opens there, and how it is named to an operator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "free_port.h"
#include "postgres_environment.h"
#include "storage/postgres/connection_uri.h"
#include "storage/sqlite/sqlite_connection.h"
#include "temp_directory.h"
#include "wait_until.h"
#include "wiring/engine_setup.h"

namespace {

// Opens real databases through OpenEngine, a SQLite file in a temporary directory or a new
// database on a shared PostgreSQL server, and often checks what a store wrote by looking past it,
// with a raw SqliteConnection or a query on the server. The configuration made here goes to
// EngineOf, or straight to OpenEngine where the access mode is what is tested, and the engine then
// opens stores on request. Two tests set many threads on one file to show that writers wait for
// one another instead of failing. The last two open no store and check the texts for an operator.
RelayConfig WithDatabase(const std::string& database) {
  RelayConfig config;
  config.databasePath = database;
  return config;
}

// Create lets the engine make a missing file. Callers often use the result as a temporary, which
// is gone at the end of the statement while the store it opened lives on, so a store must not
// depend on its engine staying alive.
std::unique_ptr<StorageEngine> EngineOf(const RelayConfig& config) { return OpenEngine(config, EngineAccess::Create); }

TEST(EngineLinks, OpensADatabaseFile) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  const std::unique_ptr<LinkStore> store = EngineOf(config)->OpenLinks();
  ASSERT_EQ(store->Insert({"File001", "t.cn", "http://x.com/"}).outcome, InsertResult::Outcome::Inserted);
  EXPECT_EQ(access(config.databasePath.c_str(), F_OK), 0);
  // A second engine finds the link while the first store is still open, so the link is in the file
  // and not just in the first store's memory.
  EXPECT_EQ(EngineOf(config)->OpenLinks()->FindAddressByCode("File001"), "http://x.com/");
}

TEST(EngineLinks, OpensAPostgresDatabaseForAUri) {
  REQUIRE_POSTGRES();
  const std::string uri = SharedPostgres()->CreateDatabase();
  const std::unique_ptr<LinkStore> store = EngineOf(WithDatabase(uri))->OpenLinks();
  ASSERT_EQ(store->Insert({"Serv001", "t.cn", "http://x.com/"}).outcome, InsertResult::Outcome::Inserted);
  // The database's name is what follows the last slash of the URI, which holds as long as
  // CreateDatabase returns one without parameters.
  EXPECT_EQ(SharedPostgres()->Query(uri.substr(uri.rfind('/') + 1), "SELECT address FROM links WHERE code = 'Serv001'"),
            "http://x.com/");
}

TEST(EngineLinks, ReportsAStoreItCannotOpen) {
  EXPECT_THROW(EngineOf(WithDatabase("/nonexistent/dir/links.db"))->OpenLinks(), StorageError);
  // A port picked as free has no listener, so the connection is expected to fail at once instead
  // of waiting for a time-out.
  const std::string nowhere = "postgresql://relay@127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/links";
  EXPECT_THROW(EngineOf(WithDatabase(nowhere))->OpenLinks(), StorageError);
  EXPECT_THROW(EngineOf(WithDatabase("/nonexistent/dir/links.db"))->OpenVisits(), StorageError);
  EXPECT_THROW(EngineOf(WithDatabase(nowhere))->OpenVisits(), StorageError);
}

// The operator's commands open only the store they use: the engine brings
// an empty database to the schema for it, on either engine.
TEST(EngineTakedowns, OpenOnAnEmptyDatabaseWithoutAnyOtherStore) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  for (const std::string& database : {directory.File("links.db"), SharedPostgres()->CreateDatabase()}) {
    const auto engine = EngineOf(WithDatabase(database));
    const std::unique_ptr<TakedownStore> takedowns = engine->OpenTakedowns();
    EXPECT_EQ(takedowns->BlockGeneration(), 0) << database;
    EXPECT_TRUE(takedowns->Recent(5).empty()) << database;
    // A code that no link has is handed back as unknown and is not an error.
    EXPECT_EQ(takedowns->Block({"None001"}, "").unknown, std::vector<std::string>{"None001"}) << database;
  }
}

TEST(EngineAccess, ACommandOnAMissingFileRefusesItAndMakesNone) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("missing.db"));
  const auto engine = OpenEngine(config, EngineAccess::Existing);
  // Caught by hand, since EXPECT_THROW would not give the message that FailureLine has to wrap.
  try {
    engine->OpenTakedowns();
    ADD_FAILURE() << "opened a missing file";
  } catch (const StorageError& error) {
    EXPECT_EQ(engine->FailureLine(error.what()), "cannot use database: there is no database file " +
                                                     config.databasePath + " (choose another file with --db)");
  }
  EXPECT_THROW(engine->OpenArchive(), StorageError);
  // The two failed opens must not leave a file behind: SQLite creates a missing file by default,
  // and a mistyped path would then look like an empty database.
  EXPECT_NE(access(config.databasePath.c_str(), F_OK), 0);
  // The server and import make it.
  EXPECT_NO_THROW(OpenEngine(config, EngineAccess::Create)->OpenArchive());
  EXPECT_EQ(access(config.databasePath.c_str(), F_OK), 0);
}

// What only reads opens the database read-only: it lists and exports a
// database at this relay's version, changes nothing, and refuses one at
// another version rather than bringing it up.
TEST(EngineAccess, AReadOnlyEngineReadsAndWritesNothing) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  for (const std::string& database : {directory.File("links.db"), SharedPostgres()->CreateDatabase()}) {
    SCOPED_TRACE(database);
    const RelayConfig config = WithDatabase(database);
    // The link goes in through an engine with Create access first, because that brings the schema
    // up; a read-only engine would refuse the empty database, as the second half of this test
    // shows.
    ASSERT_EQ(EngineOf(config)->OpenLinks()->Insert({"Read001", "t.cn", "http://r.com/"}).outcome,
              InsertResult::Outcome::Inserted);
    const auto engine = OpenEngine(config, EngineAccess::ReadOnly);
    const auto takedowns = engine->OpenTakedowns();
    ASSERT_TRUE(takedowns->Show("Read001"));
    // The link is not blocked, so Recent lists links whether or not they are blocked.
    EXPECT_EQ(takedowns->Recent(5).size(), 1u);
    size_t exported = 0;
    engine->OpenArchive()->ExportAll([&exported](const ArchivedLink&) { ++exported; });
    EXPECT_EQ(exported, 1u);
    if (!IsConnectionUri(database)) {
      EXPECT_THROW(takedowns->Block({"Read001"}, "read-only"), StorageError);
      // Read again after the refused write, to show that the block did not take effect in part.
      EXPECT_FALSE(takedowns->Show("Read001")->blocked);
    }
    // Asking a read-only engine for a store that writes is a mistake in the calling code, hence
    // logic_error and not the StorageError that an operator would be shown.
    EXPECT_THROW(engine->OpenLinks(), std::logic_error);
    EXPECT_THROW(engine->OpenVisits(), std::logic_error);
  }
  // An empty file and an empty database, at version 0: left so.
  const std::string empty = directory.File("empty.db");
  // The table makes SQLite write the file out, so that it exists to be opened, while its schema
  // version stays 0.
  SqliteConnection(empty).ExecuteScript("CREATE TABLE other(x)");
  const std::string server = SharedPostgres()->CreateDatabase();
  for (const std::string& database : {empty, server}) {
    SCOPED_TRACE(database);
    const auto engine = OpenEngine(WithDatabase(database), EngineAccess::ReadOnly);
    try {
      engine->OpenTakedowns();
      ADD_FAILURE() << "read a database of another version";
    } catch (const StorageError& error) {
      EXPECT_NE(std::string(error.what()).find("schema version 0, not this relay's"), std::string::npos)
          << error.what();
    }
  }
  // The one entry is the table made above: the refused open added none of the relay's own.
  EXPECT_EQ(SqliteConnection(empty).QueryPragma("SELECT count(*) FROM sqlite_schema"), "1");
  EXPECT_EQ(SharedPostgres()->Query(server.substr(server.rfind('/') + 1),
                                    "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"),
            "0");
}

const std::chrono::sys_days Day1 = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1);

TEST(EngineVisits, CountsInTheFileOfTheLinks) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  // No link has this code in the new file, so visits are counted without a matching row in links.
  EngineOf(config)->OpenVisits()->AddVisits({{"File001", Day1, 2}});
  EXPECT_EQ(SqliteConnection(config.databasePath).QueryPragma("SELECT count FROM visits WHERE code = 'File001'"), "2");
}

TEST(EngineVisits, CountsInTheDatabaseOfTheLinksOnAServer) {
  REQUIRE_POSTGRES();
  const std::string uri = SharedPostgres()->CreateDatabase();
  EngineOf(WithDatabase(uri))->OpenVisits()->AddVisits({{"Serv001", Day1, 2}});
  EXPECT_EQ(SharedPostgres()->Query(uri.substr(uri.rfind('/') + 1), "SELECT count FROM visits WHERE code = 'Serv001'"),
            "2");
}

TEST(EngineVisits, LinksAndVisitsOfOneFileWaitForEachOthersWrites) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  // Two of each, as two relay processes on the file would have.
  const std::unique_ptr<LinkStore> links[] = {EngineOf(config)->OpenLinks(), EngineOf(config)->OpenLinks()};
  const std::unique_ptr<VisitStore> visits[] = {EngineOf(config)->OpenVisits(), EngineOf(config)->OpenVisits()};
  constexpr int Threads = 4;  // of each kind, per store
  constexpr int Writes = 60;
  // One slot per thread, so the threads need no lock to report; the slots are read after the
  // joins.
  std::vector<std::string> failures(4 * Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4 * Threads; ++t) {
    threads.emplace_back([&, t] {
      // The remainder of t by 4 picks the work: 0 and 1 write links to store 0 and 1, 2 and 3
      // write visits to store 0 and 1. With 16 threads that makes four of each kind per store.
      const int store = t % 2;
      const bool linking = t % 4 < 2;
      try {
        for (int i = 0; i < Writes; ++i) {
          // The dash keeps names apart: without it thread 1 at step 23 and thread 12 at step 3
          // would both make 123.
          const std::string n = std::to_string(t) + "-" + std::to_string(i);
          if (!linking) {
            // All visit threads add to the one shared row, where a lost update would show in the
            // total, and to a row of their own.
            visits[store]->AddVisits({{"shared", Day1, 1}, {"own" + n, Day1, 1}});
          } else if (i % 2 == 0) {
            links[store]->Insert({"L" + n, "t.cn", "http://l.com/" + n});
          } else {
            links[store]->InsertBatch({{"L" + n, "t.cn", "http://l.com/" + n}, {"M" + n, "t.cn", "http://m.com/" + n}});
          }
        }
      } catch (const StorageError& error) {
        // An exception that left the thread's function would end the whole process, so it is kept
        // as text for the main thread.
        failures[t] = error.what();  // "database is locked", say
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Checked before the totals, since a thread that failed stopped early and would leave them
  // short.
  for (const std::string& failure : failures) ASSERT_EQ(failure, "");
  // Eight visit threads with 60 writes each make 480.
  EXPECT_EQ(visits[0]->ReadVisits("shared", Day1).total, 2 * Threads * Writes);
  // Of a link thread's 60 writes, 30 insert one link and 30 insert two, which makes 90; eight
  // threads make 720.
  EXPECT_EQ(SqliteConnection(config.databasePath).QueryPragma("SELECT count(*) FROM links"),
            std::to_string(2 * Threads * Writes * 3 / 2));
}

TEST(EngineVisits, AFlushOfVisitsIsNotStarvedBySteadyMinting) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  const std::unique_ptr<LinkStore> links = EngineOf(config)->OpenLinks();
  const std::unique_ptr<VisitStore> visits = EngineOf(config)->OpenVisits();
  // Minting without a pause keeps the file's write lock busy nearly all
  // the time, as a relay under load does.
  std::atomic<bool> stop{false};
  std::atomic<int> mintFailures{0};
  std::atomic<long> minted{0};
  std::vector<std::thread> minters;
  for (int t = 0; t < 8; ++t) {
    minters.emplace_back([&, t] {
      for (long n = 0; !stop; ++n) {
        const std::string id = std::to_string(t) + "-" + std::to_string(n);
        try {
          links->Insert({"S" + id, "t.cn", "http://s.com/" + id});
          ++minted;
        } catch (const StorageError&) {
          ++mintFailures;
        }
      }
    });
  }
  std::chrono::steady_clock::duration longest{};
  // A failure is kept here and checked after the joins: leaving the test early would destroy
  // running threads, which ends the process.
  std::string failure;
  constexpr int Writes = 40;
  for (int i = 0; i < Writes && failure.empty(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    try {
      visits->AddVisits({{"busy", Day1, 1}});
    } catch (const StorageError& error) {
      failure = error.what();
    }
    // Taken after a failed write too, so the time spent before giving up counts.
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    // The next write once the minters have had the lock a few times more.
    const long mintedBefore = minted;
    // Sixteen more links are about two for each of the eight minters. A mint failure also ends the
    // wait, which could otherwise last the full minute if the minters no longer succeed.
    WaitUntil([&] { return minted >= mintedBefore + 16 || mintFailures != 0; }, std::chrono::seconds(60),
              std::chrono::milliseconds(1));
  }
  // The minters loop until they see this, so it has to come before the joins.
  stop = true;
  for (auto& minter : minters) minter.join();

  EXPECT_EQ(failure, "");
  EXPECT_EQ(mintFailures.load(), 0);
  // A write waits for the group of links being written: milliseconds, and
  // a loaded machine's margin. A writer left to SQLite's polling waits
  // seconds here, up to its time-out of 5 s.
  EXPECT_LT(longest, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
  // After a failure the loop ended early and the total would be short for a reason already
  // reported.
  if (failure.empty()) {
    EXPECT_EQ(visits->ReadVisits("busy", Day1).total, Writes);
  }
}

TEST(EngineDescription, NamesTheFileOrTheServerWithoutPassword) {
  const struct {
    const char* database;
    const char* description;
  } cases[] = {
      {"tessaro-relay.db", "database tessaro-relay.db"},
      {"/var/lib/tessaro-relay/links.db", "database /var/lib/tessaro-relay/links.db"},
      {"postgresql://relay@db.example:5432/links", "database postgresql://relay@db.example:5432/links"},
      {"postgres://relay:pw@db.example/links?password=pw2&sslmode=require",
       "database postgres://relay@db.example/links?sslmode=require"},
  };
  // These servers need not exist: neither opening the engine nor describing it connects. A
  // password is dropped both from the user part and from the parameters, while the other
  // parameters stay, so relay:pw@ becomes relay@ and sslmode=require is kept.
  for (const auto& c : cases) EXPECT_EQ(EngineOf(WithDatabase(c.database))->Description(), c.description) << c.database;

  RelayConfig withReplica = WithDatabase("postgresql://relay@db1.example/links");
  // The replica's URI names two hosts and carries a password in both places, so it has to be
  // cleaned like the main one with its host list left whole.
  withReplica.databaseReadUri = "postgresql://relay:pw@db2.example,db3.example/links?password=pw2&connect_timeout=3";
  EXPECT_EQ(EngineOf(withReplica)->Description(),
            "database postgresql://relay@db1.example/links, read from the replica "
            "postgresql://relay@db2.example,db3.example/links?connect_timeout=3 first");
}

TEST(EngineFailureLine, SaysWhatFailedAndTheFixForEachEngine) {
  // FailureLine only wraps the text it is given, so no store has to be opened or to fail first.
  const std::string file = EngineOf(WithDatabase("/x/links.db"))->FailureLine("cannot open /x/links.db: no such file");
  EXPECT_EQ(file, "cannot use database: cannot open /x/links.db: no such file (choose another file with --db)");
  const std::string server =
      EngineOf(WithDatabase("postgresql://relay@db.example/links"))->FailureLine("cannot connect to ...: refused");
  // The hint for a server is checked by its key words and not in full, so its wording may change
  // as long as it names the password variable and the option.
  EXPECT_TRUE(server.starts_with("cannot use database: cannot connect to ...: refused (")) << server;
  EXPECT_NE(server.find("PGPASSWORD"), std::string::npos) << server;
  EXPECT_NE(server.find("--db"), std::string::npos) << server;
}

}  // namespace
