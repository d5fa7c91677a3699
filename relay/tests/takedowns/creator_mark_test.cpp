// Creator marks on either engine, with the real binary: clients told apart
// through a trusted proxy's X-Forwarded-For, their links marked alike by
// two relays over one database, blocked together by one command and seen
// blocked by both relays; old marks cleared by the relay; export and
// import carrying the marks.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/utc_time.h"
#include "http_client.h"
#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "store_engines.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// The relays poll the blocks once a second; the rest is room for a
// loaded machine.
constexpr auto BlockSeenBound = 8s;


// The mark on the "creator MARK, N link(s)" line of show, "" when none.
std::string MarkShown(const std::string& output) {
  // The leading newline ties the match to the start of a line after the first. "\ncreator " is 9
  // characters, so the mark starts at `at + 9` and runs for 16.
  const size_t at = output.find("\ncreator ");
  if (at == std::string::npos) return "";
  const std::string mark = output.substr(at + 9, 16);
  // The hex check tells a mark from the other lines that start the same way: for "creator mark
  // cleared" the cut text begins with "mark", whose 'm' is no hex digit, so the result is "".
  return mark.find_first_not_of("0123456789abcdef") == std::string::npos ? mark : "";
}

// Each test runs once per storage engine. Start and Command both take Database() of the same
// fixture, so all relays and commands of one test work on one database. The base class depends on
// the template parameter, which is why the tests reach every member through `this->`.
template <class Storage>
class CreatorMarkTest : public EngineDatabaseTest<Storage> {
 protected:
  using EngineDatabaseTest<Storage>::Database;

  // The proxy option is added to every relay because MintFor connects over loopback and names its
  // client only in X-Forwarded-For. A port of 0 means the relay did not come up; its error output
  // is then shown with the failure.
  std::unique_ptr<RelayProcess> Start(std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--trusted-proxy", "127.0.0.1"});
    auto relay = std::make_unique<RelayProcess>(RelayArguments(Database(), options));
    EXPECT_NE(relay->port(), 0) << relay->ErrorOutput();
    return relay;
  }

  // The arguments are taken by value so that --db can be appended; the caller's list starts with
  // the command's name. `input` becomes the command's standard input, which import reads.
  CommandOutcome Command(std::vector<std::string> arguments, const std::string& input = "") const {
    arguments.insert(arguments.end(), {"--db", Database()});
    return RunRelayCommand(arguments, input);
  }

  // A new link of `url` made by the client `client`, as the proxy names it.
  static std::string MintFor(int port, const std::string& client, const std::string& url) {
    HttpClient proxy(port);
    proxy.AddHeader("X-Forwarded-For: " + client);
    // The URL goes into the form body as it stands, so a caller must not pass one holding '&', '%'
    // or '+'.
    const auto link = proxy.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
    EXPECT_TRUE(link && link->status == 200) << (link ? link->body : "no answer");
    // The code is the short link's path without its leading slash. With no answer the result is ""
    // and the test goes on, with the failure already recorded.
    return link ? PathOf(link->body).substr(1) : "";
  }
};

using Engines = testing::Types<SqliteStorage, PostgresStorage>;
TYPED_TEST_SUITE(CreatorMarkTest, Engines, EngineNames);

TYPED_TEST(CreatorMarkTest, SameCreatorBlocksExactlyTheLinksOfOneClientOnEveryRelay) {
  const auto first = this->Start();
  const auto second = this->Start();
  // A's links through both relays, which share the database's secret; B
  // is another client, and an IPv6 neighbour of nobody here.
  const std::vector<std::string> ofA = {this->MintFor(first->port(), "198.51.100.7", "http://spam.example/1"),
                                        this->MintFor(second->port(), "198.51.100.7", "http://spam.example/2"),
                                        this->MintFor(first->port(), "198.51.100.7", "http://other.example/3")};
  // B's link is on the same host as two of A's, while A's third is on another host. A block that
  // went by host instead of by client would therefore fail below.
  const std::string ofB = this->MintFor(first->port(), "203.0.113.9", "http://spam.example/4");
  // Every link redirects on both relays first, so a 410 further down can only come from the block.
  for (const auto* relay : {first.get(), second.get()}) {
    for (const std::string& code : ofA) ASSERT_EQ(StatusOf(relay->port(), "HEAD", "/" + code), 301);
  }

  // This link was minted through the second relay, the other two through the first. A count of 3
  // is reached only if both relays gave the client the same mark.
  const CommandOutcome shown = this->Command({"show", ofA[1]});
  ASSERT_EQ(shown.exitCode, 0) << shown.errors;
  const std::string mark = MarkShown(shown.output);
  // The test stops here without a mark, since the searches below are built from it and would look
  // for the wrong text.
  ASSERT_EQ(mark.size(), 16u) << shown.output;
  EXPECT_NE(shown.output.find("\ncreator " + mark + ", 3 link(s)\n"), std::string::npos) << shown.output;
  // Never the address itself, in any form.
  EXPECT_EQ(shown.output.find("198.51.100"), std::string::npos);

  // The search starts from a different link of A's than show did. A code is followed by a tab
  // because it is the first field of its line.
  const CommandOutcome found = this->Command({"find", "--creator-of", ofA[0]});
  ASSERT_EQ(found.exitCode, 0) << found.errors;
  for (const std::string& code : ofA) EXPECT_NE(found.output.find(code + "\t"), std::string::npos) << found.output;
  EXPECT_EQ(found.output.find(ofB), std::string::npos) << found.output;

  // The block names the link on other.example, so its two siblings on spam.example can be reached
  // only through the shared mark.
  const CommandOutcome blocked = this->Command({"block", ofA[2], "--same-creator", "--reason", "spam run"});
  ASSERT_EQ(blocked.exitCode, 0) << blocked.errors;
  for (const std::string& code : ofA) EXPECT_NE(blocked.output.find(code + "\n"), std::string::npos) << blocked.output;
  EXPECT_NE(blocked.output.find("blocked 3 link(s) of creator " + mark), std::string::npos)
      << blocked.output;
  EXPECT_EQ(blocked.output.find(ofB), std::string::npos) << blocked.output;

  for (const auto* relay : {first.get(), second.get()}) {
    for (const std::string& code : ofA) {
      // Each relay learns of the block by polling, so the status is waited for. B's link is
      // checked after this loop, when the relay has demonstrably taken in the block.
      EXPECT_TRUE(WaitUntil([&] { return StatusOf(relay->port(), "HEAD", "/" + code) == 410; }, BlockSeenBound)) << code;
    }
    EXPECT_EQ(StatusOf(relay->port(), "HEAD", "/" + ofB), 301);
  }
  // Repeating the block from another of the links succeeds and changes nothing: 0 newly blocked, 3
  // reported as blocked already.
  const CommandOutcome again = this->Command({"block", ofA[0], "--same-creator"});
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_NE(again.output.find("blocked 0 link(s)"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("blocked already: 3 link(s)"), std::string::npos) << again.output;
}

TYPED_TEST(CreatorMarkTest, OldMarksAreClearedAndExportCarriesTheRest) {
  const std::string mark = "0123456789abcdef";
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // The relay below keeps marks for 30 days: a link 40 days old is past that, one 2 days old is
  // not.
  const std::string old = FormatIsoTime(now - std::chrono::days(40));
  const std::string fresh = FormatIsoTime(now - std::chrono::days(2));
  // Three import lines: Old0001 and New0001 share one mark, and Non0001 has no creator field at
  // all.
  const std::string lines =
      R"({"code":"Old0001","type":"t.cn","address":"http://a.example/","created":")" + old +
      R"(","visits":{},"creator":")" + mark + "\"}\n" +
      R"({"code":"New0001","type":"t.cn","address":"http://b.example/","created":")" + fresh +
      R"(","visits":{},"creator":")" + mark + "\"}\n" +
      R"({"code":"Non0001","type":"t.cn","address":"http://c.example/","created":")" + fresh +
      R"(","visits":{}})" + "\n";
  const CommandOutcome imported = this->Command({"import"}, lines);
  ASSERT_EQ(imported.exitCode, 0) << imported.errors;
  // Checked before any relay runs, because it is the relay that clears old marks. Non0001 is not
  // in the count of 2.
  EXPECT_NE(this->Command({"show", "Old0001"}).output.find("creator " + mark + ", 2 link(s)"), std::string::npos);

  const auto relay = this->Start({"--creator-days", "30"});
  ASSERT_TRUE(WaitUntil(
      [&] { return this->Command({"show", "Old0001"}).output.find("creator mark cleared") != std::string::npos; },
      BlockSeenBound));
  // With the old link's mark cleared, the count for the same mark falls from 2 to 1. A link that
  // never had a mark reads "none", not "cleared".
  EXPECT_NE(this->Command({"show", "New0001"}).output.find("creator " + mark + ", 1 link(s)"), std::string::npos);
  EXPECT_NE(this->Command({"show", "Non0001"}).output.find("creator mark none"), std::string::npos);

  // A cleared mark blocks nothing, and says so.
  const CommandOutcome refused = this->Command({"block", "Old0001", "--same-creator"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find("cleared"), std::string::npos) << refused.errors;
  EXPECT_NE(refused.errors.find("nothing was changed"), std::string::npos) << refused.errors;
  EXPECT_EQ(StatusOf(relay->port(), "HEAD", "/Old0001"), 301);

  const CommandOutcome exported = this->Command({"export"});
  ASSERT_EQ(exported.exitCode, 0) << exported.errors;
  // The export keeps three states apart: New0001 with its mark, Old0001 with an empty creator, and
  // Non0001 without the field.
  EXPECT_NE(exported.output.find(R"("code":"New0001")"), std::string::npos);
  EXPECT_NE(exported.output.find(R"("creator":")" + mark + "\""), std::string::npos) << exported.output;
  EXPECT_NE(exported.output.find(R"("creator":"")"), std::string::npos) << exported.output;
  // One line per link, so clearing a mark drops no link from the export.
  EXPECT_EQ(std::count(exported.output.begin(), exported.output.end(), '\n'), 3);
  // The text searched for spans Non0001's line from its code to a creator key right after visits,
  // so a match would mean the export had made up a field.
  EXPECT_EQ(exported.output.find("Non0001\",\"type\":\"t.cn\",\"address\":\"http://c.example/\",\"created\":\"" + fresh +
                                 "\",\"visits\":{},\"creator\""),
            std::string::npos);
}

}  // namespace
