// The store that the configuration names: a file or a PostgreSQL server,
// and how it is named to an operator.
#include <gtest/gtest.h>
#include <unistd.h>

#include "free_port.h"
#include "postgres_environment.h"
#include "store_setup.h"
#include "temp_directory.h"

namespace {

// Only the database is set; the other settings keep their defaults.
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
  // A second store is opened on the same file while the first is still open, so the link has to
  // come from the file and not from the first store's memory.
  EXPECT_EQ(MakeLinkStore(config)->FindAddressByCode("File001"), "http://x.com/");
}

TEST(MakeLinkStore, OpensAPostgresDatabaseForAUri) {
  REQUIRE_POSTGRES();
  const std::string uri = SharedPostgres()->CreateDatabase();
  const std::unique_ptr<LinkStore> store = MakeLinkStore(WithDatabase(uri));
  ASSERT_EQ(store->Insert({"Serv001", "t.cn", "http://x.com/"}).outcome, InsertResult::Outcome::Inserted);
  // Asks the server directly, without the store. The database name is what follows the last slash,
  // so this needs a URI that ends in the name, with no parameters after it.
  EXPECT_EQ(SharedPostgres()->Query(uri.substr(uri.rfind('/') + 1), "SELECT address FROM links WHERE code = 'Serv001'"),
            "http://x.com/");
}

TEST(MakeLinkStore, ReportsAStoreItCannotOpen) {
  EXPECT_THROW(MakeLinkStore(WithDatabase("/nonexistent/dir/links.db")), StorageError);
  const std::string nowhere = "postgresql://relay@127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/links";
  // A server that cannot be reached has to raise the same exception type as a file that cannot be
  // opened, so a caller needs one handler for both.
  EXPECT_THROW(MakeLinkStore(WithDatabase(nowhere)), StorageError);
}

TEST(DescribeStore, NamesTheFileOrTheServerWithoutPassword) {
  // The last case has a password in both places a URI can carry one, before the host and among the
  // parameters. Both must go, while the user and sslmode stay and the remaining parameter follows
  // the question mark directly.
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
  // The cause is passed on word for word, and the advice follows in parentheses.
  const std::string file = StoreFailureLine(WithDatabase("/x/links.db"), "cannot open /x/links.db: no such file");
  EXPECT_EQ(file, "cannot use database: cannot open /x/links.db: no such file (choose another file with --db)");
  const std::string server =
      StoreFailureLine(WithDatabase("postgresql://relay@db.example/links"), "cannot connect to ...: refused");
  // Only the beginning and the two names an operator needs are checked, so the advice between them
  // can be reworded without breaking the test.
  EXPECT_TRUE(server.starts_with("cannot use database: cannot connect to ...: refused (")) << server;
  EXPECT_NE(server.find("PGPASSWORD"), std::string::npos) << server;
  EXPECT_NE(server.find("--db"), std::string::npos) << server;
}

}  // namespace
