// Deleting links for good on either engine, with the real binary: two
// relays over one database, the link in both caches (its address and its
// QR code), then the delete command: both answer 404 within a couple of
// seconds, the code is never minted nor imported again, the export leaves
// it out, and the address gets a new code.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "http_client.h"
#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "store_engines.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// The relays poll the change counter once a second; the rest is room for
// a loaded machine.
constexpr auto DeleteSeenBound = 8s;


template <class Storage>
class DeleteTest : public EngineDatabaseTest<Storage> {
 protected:
  using EngineDatabaseTest<Storage>::Database;

  std::unique_ptr<RelayProcess> Start() {
    auto relay = std::make_unique<RelayProcess>(RelayArguments(Database()));
    EXPECT_NE(relay->port(), 0) << relay->ErrorOutput();
    return relay;
  }

  CommandOutcome Command(std::vector<std::string> arguments, const std::string& input = "") const {
    arguments.insert(arguments.end(), {"--db", Database()});
    return RunRelayCommand(arguments, input);
  }

  static std::string Mint(int port, const std::string& url) {
    HttpClient client(port);
    const auto link = client.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
    EXPECT_TRUE(link && link->status == 200) << (link ? link->body : "no answer");
    return link ? PathOf(link->body).substr(1) : "";
  }
};

using Engines = testing::Types<SqliteStorage, PostgresStorage>;
TYPED_TEST_SUITE(DeleteTest, Engines, EngineNames);

TYPED_TEST(DeleteTest, ADeletedLinkIsGoneFromEveryRelayAndItsCodeIsNeverUsedAgain) {
  const auto first = this->Start();
  const auto second = this->Start();
  const std::string address = "http://court-order.example/page";
  const std::string code = this->Mint(first->port(), address);
  const std::string kept = this->Mint(first->port(), "http://kept.example/");
  for (const auto* relay : {first.get(), second.get()}) {
    ASSERT_EQ(StatusOf(relay->port(), "GET", "/" + code), 301);
    ASSERT_EQ(StatusOf(relay->port(), "GET", "/" + code + ".svg"), 200);
  }
  ASSERT_EQ(this->Command({"block", code, "--reason", "court order"}).exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(second->port(), "GET", "/" + code) == 410; }, DeleteSeenBound));

  const CommandOutcome deleted = this->Command({"delete", code, "NoSuch99"});
  EXPECT_EQ(deleted.exitCode, 1);
  EXPECT_NE(deleted.errors.find("no link with code NoSuch99; nothing was deleted"), std::string::npos)
      << deleted.errors;
  EXPECT_EQ(StatusOf(first->port(), "GET", "/" + code), 410);

  const CommandOutcome done = this->Command({"delete", code});
  ASSERT_EQ(done.exitCode, 0) << done.errors;
  EXPECT_EQ(done.output, "deleted 1 link(s): " + code + "\n");
  for (const auto* relay : {first.get(), second.get()}) {
    for (const std::string& path : {"/" + code, "/" + code + ".svg", "/" + code + "+", "/api/links/" + code}) {
      EXPECT_TRUE(WaitUntil([&] { return StatusOf(relay->port(), "GET", path) == 404; }, DeleteSeenBound)) << path;
    }
    EXPECT_EQ(StatusOf(relay->port(), "GET", "/" + kept), 301);
  }
  const CommandOutcome again = this->Command({"delete", code});
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(again.output, "deleted 0 link(s)\ndeleted already: " + code + "\n");
  EXPECT_EQ(this->Command({"show", code}).exitCode, 1);

  // Nothing of it is exported, and its code is not taken back in.
  const CommandOutcome exported = this->Command({"export"});
  ASSERT_EQ(exported.exitCode, 0) << exported.errors;
  EXPECT_EQ(exported.output.find(code), std::string::npos) << exported.output;
  EXPECT_EQ(exported.output.find("court-order"), std::string::npos) << exported.output;
  const CommandOutcome imported = this->Command(
      {"import"}, R"({"code":")" + code +
                      R"(","type":"t.cn","address":"http://elsewhere.example/","created":"2026-12-30T12:00:00Z","visits":{}})"
                      "\n");
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_NE(imported.errors.find("line 1"), std::string::npos) << imported.errors;
  EXPECT_EQ(StatusOf(first->port(), "GET", "/" + code), 404);

  // The address gets a new code, in a batch as in a single post.
  HttpClient script(second->port());
  const auto batch = script.Post(
      "/api/batch", R"({"type":"t.cn","urls":[")" + address + R"(","http://kept.example/"]})", "application/json");
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->status, 200) << batch->body;
  EXPECT_EQ(batch->body.find("/" + code + "\""), std::string::npos) << batch->body;
  EXPECT_NE(batch->body.find("/" + kept + "\""), std::string::npos) << batch->body;
  const std::string fresh = this->Mint(first->port(), address);
  EXPECT_NE(fresh, code);
  EXPECT_EQ(StatusOf(first->port(), "GET", "/" + fresh), 301);
}

}  // namespace
