// The version of a links file's schema, with the real binary: a file made
// before the version was kept (a fixture made by such a relay, with four
// links and some visits) is upgraded once at start and keeps everything;
// a file from a newer relay is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "text_count.h"

namespace {

const std::string Fixture = std::string(TESSARO_RELAY_FIXTURES) + "/links_without_schema_version.db";

struct FixtureLink {
  const char* code;
  const char* address;
  int visits;
};

// What the fixture holds, as its relay stored it.
const FixtureLink FixtureLinks[] = {
    {"2qEdrmF", "http://example.com/first", 3},
    {"l4l3cC8", "http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84?q=%E4%B8%AD%E6%96%87", 1},
    {"r2qtDK4", "http://example.org/a?x=%22quoted%22&y='single'", 0},
    {"gHz7ds4", "http://example.net/dwz", 0},
};

std::string CopyOfFixture(const TempDirectory& directory) {
  const std::string copy = directory.File("links.db");
  std::filesystem::copy_file(Fixture, copy);
  return copy;
}

// One number that fixed SQL answers from `path`.
long long QueryNumber(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

void Execute(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

constexpr const char* UpgradeLine = "from schema version 0 to ";

TEST(SchemaVersion, AFileFromBeforeTheVersionIsUpgradedAndKeepsItsLinksAndVisits) {
  TempDirectory directory;
  const std::string database = CopyOfFixture(directory);
  auto relay = LaunchRelay(database, {});
  HttpClient client(relay->port());
  for (const FixtureLink& link : FixtureLinks) {
    SCOPED_TRACE(link.code);
    const auto redirect = client.Get(std::string("/") + link.code);
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 301);
    EXPECT_EQ(redirect->Header("Location"), link.address);
    const auto figures = client.Get(std::string("/api/links/") + link.code);
    ASSERT_TRUE(figures);
    // The redirect just made is counted in memory and shown with the rest.
    EXPECT_NE(figures->body.find("\"visits\":" + std::to_string(link.visits + 1) + ","), std::string::npos)
        << figures->body;
  }
  ASSERT_EQ(relay->KillAndWait(SIGTERM), 0);
  EXPECT_EQ(CountOf(relay->ErrorOutput(), UpgradeLine), 1u) << relay->ErrorOutput();
  EXPECT_GT(QueryNumber(database, "PRAGMA user_version"), 0);
  EXPECT_EQ(QueryNumber(database, "SELECT count(*) FROM links"), 4);

  // At the version now: nothing to upgrade.
  auto again = LaunchRelay(database, {});
  ASSERT_EQ(again->KillAndWait(SIGTERM), 0);
  EXPECT_EQ(CountOf(again->ErrorOutput(), "schema version"), 0u) << again->ErrorOutput();
}

TEST(SchemaVersion, ThreeRelaysStartingTogetherOnAnOldFileUpgradeItOnce) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDirectory directory;
    const std::string database = CopyOfFixture(directory);
    std::vector<std::unique_ptr<RelayProcess>> relays(3);
    std::vector<std::thread> starters;
    for (size_t i = 0; i < relays.size(); ++i) {
      starters.emplace_back([&, i] {
        relays[i] = std::make_unique<RelayProcess>(RelayArguments(database));
      });
    }
    for (auto& starter : starters) starter.join();
    size_t upgrades = 0;
    for (auto& relay : relays) {
      EXPECT_NE(relay->port(), 0) << relay->ErrorOutput();
      relay->KillAndWait(SIGTERM);
      upgrades += CountOf(relay->ErrorOutput(), UpgradeLine);
    }
    EXPECT_EQ(upgrades, 1u);
    EXPECT_EQ(QueryNumber(database, "SELECT count(*) FROM links"), 4);
  }
}

TEST(SchemaVersion, AFileFromANewerRelayIsRefusedWithOneLineAndLeftAsItWas) {
  TempDirectory directory;
  const std::string database = CopyOfFixture(directory);
  Execute(database, "PRAGMA user_version = 99");
  RelayProcess relay(RelayArguments(database));
  EXPECT_EQ(relay.WaitForExit(), 1);
  const std::string error = relay.ErrorOutput();
  EXPECT_NE(error.find("schema version 99, newer than this relay's"), std::string::npos) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_EQ(QueryNumber(database, "PRAGMA user_version"), 99);
  EXPECT_EQ(QueryNumber(database, "SELECT count(*) FROM links"), 4);
}

}  // namespace
