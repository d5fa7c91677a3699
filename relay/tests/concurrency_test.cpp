// Many clients at once, many of them asking for the same addresses; relays
// on one database, also started at the same moment on a new file: each
// must start, whichever of them creates the schema.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "relay_fixture.h"
#include "relay_process.h"
#include "storage/sqlite/sqlite_engine.h"
#include "temp_directory.h"

namespace {

constexpr int Clients = 64;
constexpr int Requests = 10000;
constexpr int HotAddresses = 25;  // every fifth request: raced by many clients
constexpr int ColdAddresses = 6000;

std::string AddressOf(int request) {
  if (request % 5 == 0) return "http://hot.example/" + std::to_string(request / 5 % HotAddresses);
  return "http://cold.example/" + std::to_string(request % ColdAddresses);
}

long long CountRows(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  long long rows = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM links", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    rows = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

TEST(Concurrency, ManyClientsLoseNothingAndDuplicateNothing) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.threads = Clients;
  RunningRelay relay(config);

  std::atomic<int> next{0};
  std::atomic<int> failures{0};
  std::mutex mutex;
  std::map<std::string, std::set<std::string>> linksByAddress;
  std::vector<std::thread> clients;
  for (int c = 0; c < Clients; ++c) {
    clients.emplace_back([&] {
      auto client = relay.Client();
      std::vector<std::pair<std::string, std::string>> mine;
      for (int k = next++; k < Requests; k = next++) {
        const std::string address = AddressOf(k);
        const auto answer = client->Post("/url.php", "url=" + address + "&type=t.cn", FormType);
        if (!answer || answer->status != 200) {
          ++failures;
          continue;
        }
        mine.emplace_back(address, answer->body);
      }
      std::lock_guard lock(mutex);
      for (const auto& [address, link] : mine) linksByAddress[address].insert(link);
    });
  }
  for (auto& client : clients) client.join();

  ASSERT_EQ(failures.load(), 0);
  const size_t distinct = HotAddresses + ColdAddresses - ColdAddresses / 5;
  ASSERT_EQ(linksByAddress.size(), distinct);
  std::set<std::string> allLinks;
  for (const auto& [address, links] : linksByAddress) {
    ASSERT_EQ(links.size(), 1u) << address << " got more than one link";
    EXPECT_TRUE(allLinks.insert(*links.begin()).second) << "two addresses share " << *links.begin();
    EXPECT_EQ(relay.store().FindAddressByCode(PathOf(*links.begin()).substr(1)), address);
  }
  EXPECT_EQ(CountRows(config.databasePath), static_cast<long long>(distinct));
}

TEST(Concurrency, TwoRelaysOnOneDatabaseAgreeOnEveryLink) {
  // Each relay has its own writer; only the file's unique index stands
  // between them, as it will between relays on several machines.
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  RunningRelay first(config);
  RunningRelay second(config);

  constexpr int PerClient = 200;
  std::mutex mutex;
  std::map<std::string, std::set<std::string>> linksByAddress;
  std::vector<std::thread> clients;
  for (int c = 0; c < 16; ++c) {
    clients.emplace_back([&, c] {
      auto client = (c % 2 == 0 ? first : second).Client();
      for (int i = 0; i < PerClient; ++i) {
        const std::string address = "http://shared.example/" + std::to_string((i * 7 + c) % 50);
        const auto answer = client->Post("/url.php", "url=" + address + "&type=dwz.cn", FormType);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        std::lock_guard lock(mutex);
        linksByAddress[address].insert(answer->body);
      }
    });
  }
  for (auto& client : clients) client.join();

  ASSERT_EQ(linksByAddress.size(), 50u);
  for (const auto& [address, links] : linksByAddress) EXPECT_EQ(links.size(), 1u) << address;
  EXPECT_EQ(CountRows(config.databasePath), 50);
}

constexpr int Relays = 3;

TEST(ConcurrentStart, ThreeRelayProcessesOnOneNewFileAllStart) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDirectory directory;
    const std::string database = directory.File("links.db");
    std::vector<std::unique_ptr<RelayProcess>> relays(Relays);
    std::vector<std::thread> starters;
    for (int i = 0; i < Relays; ++i) {
      starters.emplace_back([&, i] {
        relays[i] = std::make_unique<RelayProcess>(RelayArguments(database));
      });
    }
    for (auto& starter : starters) starter.join();
    for (auto& relay : relays) EXPECT_NE(relay->port(), 0) << relay->ErrorOutput();
    for (auto& relay : relays) relay->KillAndWait(SIGTERM);
  }
}

// The same race without process start-up around it, many times over:
// stores opened together on a new file by threads, each its own connection
// as another process would have.
TEST(ConcurrentStart, StoresOpenedTogetherOnANewFileAllOpen) {
  for (int round = 0; round < 40; ++round) {
    TempDirectory directory;
    const std::string database = directory.File("links.db");
    std::atomic<int> ready{0};
    std::vector<std::string> errors(Relays);
    std::vector<std::thread> openers;
    for (int i = 0; i < Relays; ++i) {
      openers.emplace_back([&, i] {
        ++ready;
        while (ready.load() < Relays) {
        }
        try {
          const auto store = OpenSqliteEngine(database, SyncMode::Normal, EngineAccess::Create)->OpenLinks();
          store->Insert({"Code00" + std::to_string(i), "t.cn", "http://x.com/" + std::to_string(i)});
        } catch (const StorageError& error) {
          errors[i] = error.what();
        }
      });
    }
    for (auto& opener : openers) opener.join();
    for (const std::string& error : errors) ASSERT_EQ(error, "") << "round " << round;
    EXPECT_EQ(OpenSqliteEngine(database, SyncMode::Normal, EngineAccess::Create)->OpenLinks()->CountLinks(), 3u);
  }
}

}  // namespace
