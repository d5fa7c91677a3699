// The stores that the configuration names: a file or a PostgreSQL server,
// and how it is named to an operator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "free_port.h"
#include "postgres_environment.h"
#include "storage/sqlite/sqlite_connection.h"
#include "wiring/store_setup.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

RelayConfig WithDatabase(const std::string& database) {
  RelayConfig config;
  config.databasePath = database;
  return config;
}

TEST(MakeLinkStore, OpensADatabaseFile) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  const std::unique_ptr<LinkStore> store = MakeLinkStore(config);
  ASSERT_EQ(store->Insert({"File001", "t.cn", "http://x.com/"}).outcome, InsertResult::Outcome::Inserted);
  EXPECT_EQ(access(config.databasePath.c_str(), F_OK), 0);
  EXPECT_EQ(MakeLinkStore(config)->FindAddressByCode("File001"), "http://x.com/");
}

TEST(MakeLinkStore, OpensAPostgresDatabaseForAUri) {
  REQUIRE_POSTGRES();
  const std::string uri = SharedPostgres()->CreateDatabase();
  const std::unique_ptr<LinkStore> store = MakeLinkStore(WithDatabase(uri));
  ASSERT_EQ(store->Insert({"Serv001", "t.cn", "http://x.com/"}).outcome, InsertResult::Outcome::Inserted);
  EXPECT_EQ(SharedPostgres()->Query(uri.substr(uri.rfind('/') + 1), "SELECT address FROM links WHERE code = 'Serv001'"),
            "http://x.com/");
}

TEST(MakeLinkStore, ReportsAStoreItCannotOpen) {
  EXPECT_THROW(MakeLinkStore(WithDatabase("/nonexistent/dir/links.db")), StorageError);
  const std::string nowhere = "postgresql://relay@127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/links";
  EXPECT_THROW(MakeLinkStore(WithDatabase(nowhere)), StorageError);
  EXPECT_THROW(MakeVisitStore(WithDatabase("/nonexistent/dir/links.db")), StorageError);
  EXPECT_THROW(MakeVisitStore(WithDatabase(nowhere)), StorageError);
}

const std::chrono::sys_days Day1 = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1);

TEST(MakeVisitStore, CountsInTheFileOfTheLinks) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  MakeVisitStore(config)->AddVisits({{"File001", Day1, 2}});
  EXPECT_EQ(SqliteConnection(config.databasePath).QueryPragma("SELECT count FROM visits WHERE code = 'File001'"), "2");
}

TEST(MakeVisitStore, CountsInTheDatabaseOfTheLinksOnAServer) {
  REQUIRE_POSTGRES();
  const std::string uri = SharedPostgres()->CreateDatabase();
  MakeVisitStore(WithDatabase(uri))->AddVisits({{"Serv001", Day1, 2}});
  EXPECT_EQ(SharedPostgres()->Query(uri.substr(uri.rfind('/') + 1), "SELECT count FROM visits WHERE code = 'Serv001'"),
            "2");
}

TEST(MakeVisitStore, LinksAndVisitsOfOneFileWaitForEachOthersWrites) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  // Two of each, as two relay processes on the file would have.
  const std::unique_ptr<LinkStore> links[] = {MakeLinkStore(config), MakeLinkStore(config)};
  const std::unique_ptr<VisitStore> visits[] = {MakeVisitStore(config), MakeVisitStore(config)};
  constexpr int Threads = 4;  // of each kind, per store
  constexpr int Writes = 60;
  std::vector<std::string> failures(4 * Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4 * Threads; ++t) {
    threads.emplace_back([&, t] {
      const int store = t % 2;
      const bool linking = t % 4 < 2;
      try {
        for (int i = 0; i < Writes; ++i) {
          const std::string n = std::to_string(t) + "-" + std::to_string(i);
          if (!linking) {
            visits[store]->AddVisits({{"shared", Day1, 1}, {"own" + n, Day1, 1}});
          } else if (i % 2 == 0) {
            links[store]->Insert({"L" + n, "t.cn", "http://l.com/" + n});
          } else {
            links[store]->InsertBatch({{"L" + n, "t.cn", "http://l.com/" + n}, {"M" + n, "t.cn", "http://m.com/" + n}});
          }
        }
      } catch (const StorageError& error) {
        failures[t] = error.what();  // "database is locked", say
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) ASSERT_EQ(failure, "");
  EXPECT_EQ(visits[0]->ReadVisits("shared", Day1).total, 2 * Threads * Writes);
  EXPECT_EQ(SqliteConnection(config.databasePath).QueryPragma("SELECT count(*) FROM links"),
            std::to_string(2 * Threads * Writes * 3 / 2));
}

TEST(MakeVisitStore, AFlushOfVisitsIsNotStarvedBySteadyMinting) {
  TempDirectory directory;
  const RelayConfig config = WithDatabase(directory.File("links.db"));
  const std::unique_ptr<LinkStore> links = MakeLinkStore(config);
  const std::unique_ptr<VisitStore> visits = MakeVisitStore(config);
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
  std::string failure;
  constexpr int Writes = 40;
  for (int i = 0; i < Writes && failure.empty(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    try {
      visits->AddVisits({{"busy", Day1, 1}});
    } catch (const StorageError& error) {
      failure = error.what();
    }
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    // The next write once the minters have had the lock a few times more.
    const long mintedBefore = minted;
    WaitUntil([&] { return minted >= mintedBefore + 16 || mintFailures != 0; }, std::chrono::seconds(60),
              std::chrono::milliseconds(1));
  }
  stop = true;
  for (auto& minter : minters) minter.join();

  EXPECT_EQ(failure, "");
  EXPECT_EQ(mintFailures.load(), 0);
  // A write waits for the group of links being written: milliseconds, and
  // a loaded machine's margin. A writer left to SQLite's polling waits
  // seconds here, up to its time-out of 5 s.
  EXPECT_LT(longest, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
  if (failure.empty()) {
    EXPECT_EQ(visits->ReadVisits("busy", Day1).total, Writes);
  }
}

TEST(DescribeStore, NamesTheFileOrTheServerWithoutPassword) {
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
  for (const auto& c : cases) EXPECT_EQ(DescribeStore(WithDatabase(c.database)), c.description) << c.database;
}

TEST(StoreFailureLine, SaysWhatFailedAndTheFixForEachKindOfStore) {
  const std::string file = StoreFailureLine(WithDatabase("/x/links.db"), "cannot open /x/links.db: no such file");
  EXPECT_EQ(file, "cannot use database: cannot open /x/links.db: no such file (choose another file with --db)");
  const std::string server =
      StoreFailureLine(WithDatabase("postgresql://relay@db.example/links"), "cannot connect to ...: refused");
  EXPECT_TRUE(server.starts_with("cannot use database: cannot connect to ...: refused (")) << server;
  EXPECT_NE(server.find("PGPASSWORD"), std::string::npos) << server;
  EXPECT_NE(server.find("--db"), std::string::npos) << server;
}

}  // namespace
