// Relays started at the same moment on one new database file: each must
// start, whichever of them creates the schema.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "relay_process.h"
#include "storage/sqlite/sqlite_link_store.h"
#include "temp_directory.h"

namespace {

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
        relays[i] = std::make_unique<RelayProcess>(
            TESSARO_RELAY_BINARY, std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", database});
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
          SqliteLinkStore store(database, SyncMode::Normal);
          store.Insert({"Code00" + std::to_string(i), "t.cn", "http://x.com/" + std::to_string(i)});
        } catch (const StorageError& error) {
          errors[i] = error.what();
        }
      });
    }
    for (auto& opener : openers) opener.join();
    for (const std::string& error : errors) ASSERT_EQ(error, "") << "round " << round;
    SqliteLinkStore check(database, SyncMode::Normal);
    EXPECT_EQ(check.CountLinks(), 3u);
  }
}

}  // namespace
