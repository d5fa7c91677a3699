// DNS blocklists with the real binary against a real DNS server: dnsmasq
// started by the test answers 127.0.0.2 for the listed hosts of its zone,
// a query-refused code for one, no such name for the rest; a UDP socket
// that never answers stands for a resolver that is down.
#include <gtest/gtest.h>

#include <memory>

#include "dns_server.h"
#include "http_client.h"
#include "relay_fixture.h"
#include "relay_command.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "core/gbk_messages.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// Runs the relay and its recheck command against a DNS server the test controls, then compares
// what clients receive with what the server was asked and what log and metrics report. The fixture
// adds the blocklist options and keeps the database in a temporary directory. A DNS server has to
// be up before the relay or command that is given its address. Counting queries at the server is
// what shows caching and one lookup per host, since the replies alone would look the same without
// them.
constexpr const char* Zone = "dbl.test";

class DnsblTest : public testing::Test {
 protected:
  // Appends the blocklist options to those passed in. Relays started in one test share links.db. A
  // relay without a port is recorded as a failure but still returned, so the test goes on.
  std::unique_ptr<RelayProcess> Start(const std::string& server, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--dnsbl", Zone, "--dns-server", server});
    auto relay = std::make_unique<RelayProcess>(RelayArguments(directory_.File("links.db"), options));
    EXPECT_NE(relay->port(), 0) << relay->ErrorOutput();
    return relay;
  }

  // The address goes into the form unescaped, so it must not hold characters such as & or % that
  // form decoding would change.
  static std::optional<HttpReply> Shorten(int port, const std::string& url) {
    HttpClient client(port);
    return client.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
  }

  // Outlives the relays, which are locals of the test bodies and so are gone before the fixture's
  // members are destroyed.
  TempDirectory directory_;
};

TEST_F(DnsblTest, AListedHostIsRefusedACleanOneShortenedAndARefusedQueryIsNoListing) {
  DnsmasqServer dns(Zone, {{"listed.example.dbl.test", "127.0.0.2"},
                           {"10.2.0.192.dbl.test", "127.0.0.4"},
                           {"refused.example.dbl.test", "127.255.255.254"},
                           {"refused2.example.dbl.test", "127.255.255.254"}});
  const auto relay = Start(dns.Address());
  const struct {
    const char* url;
    int status;
  } cases[] = {
      {"http://listed.example/login", 403},
      {"http://www.listed.example/", 403},  // dnsmasq lists the names under it too
      {"http://192.0.2.10/x", 403},
      {"http://clean.example/", 200},
      {"http://refused.example/", 200},
      {"http://refused2.example/", 200},
      {"http://[2001:db8::1]/", 200},
  };
  for (const auto& c : cases) {
    const auto answer = Shorten(relay->port(), c.url);
    ASSERT_TRUE(answer) << c.url;
    EXPECT_EQ(answer->status, c.status) << c.url << ": " << answer->body;
    // A refusal has a fixed text to compare; a successful body is the new short link, which
    // differs each time.
    if (c.status == 403) {
      EXPECT_EQ(answer->body, message::DnsblListed) << c.url;
    }
  }
  // Asked again: from the cache, no second query.
  EXPECT_EQ(Shorten(relay->port(), "http://listed.example/other")->status, 403);
  // The count takes in names that end with the given one. A second lookup for /other would make it
  // 3.
  EXPECT_EQ(dns.QueriesOf("listed.example.dbl.test"), 2u);  // listed.example and www.listed.example

  const std::string log = relay->ErrorOutput();
  const size_t first = log.find("dnsbl dbl.test refused the query");
  EXPECT_NE(first, std::string::npos) << log;
  // Two hosts drew the refusal code, yet the log may mention the zone's refusal once.
  EXPECT_EQ(log.find("dnsbl dbl.test refused the query", first + 1), std::string::npos) << log;
  HttpClient scraper(relay->port());
  const std::string metrics = scraper.Get("/metrics")->body;
  EXPECT_NE(metrics.find(R"(tessaro_relay_dnsbl_lookups_total{zone="dbl.test",result="listed"} 3)"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find(R"(tessaro_relay_dnsbl_lookups_total{zone="dbl.test",result="refused"} 2)"),
            std::string::npos)
      << metrics;
  // Refusals count requests rather than lookups, so the cached repeat makes this 4 where the
  // listed lookups stay at 3.
  EXPECT_NE(metrics.find(R"(tessaro_relay_refusals_total{reason="dnsbl"} 4)"), std::string::npos) << metrics;
}

TEST_F(DnsblTest, ABatchLooksUpEachDistinctHostOnceAndAnswersEveryLineInOrder) {
  DnsmasqServer dns(Zone, {{"host7.example.dbl.test", "127.0.0.2"}, {"host99.example.dbl.test", "127.0.0.2"}});
  const auto relay = Start(dns.Address());
  std::string body = R"({"type":"t.cn","urls":[)";
  // Hosts repeat every 200 lines, so each stands on five of them, while the page number keeps
  // every address distinct.
  for (int line = 0; line < 1000; ++line) {
    body += std::string(line == 0 ? "" : ",") + "\"http://host" + std::to_string(line % 200) + ".example/page" +
            std::to_string(line) + "\"";
  }
  HttpClient script(relay->port());
  const auto answer = script.Post("/api/batch", body + "]}", "application/json");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body.substr(0, 300);
  // With the next line this demands exactly 200: more would mean a host asked twice, fewer a host
  // left out.
  EXPECT_LE(dns.QueriesOf(".example.dbl.test"), 200u);
  EXPECT_GE(dns.QueriesOf(".example.dbl.test"), 200u);
  // Lines 7, 207, ... and 99, 299, ... refused, each in its place.
  size_t at = 0;
  size_t refused = 0;
  for (int line = 0; line < 1000; ++line) {
    // The closing quote is part of the search: without it host2's page2 would also match its
    // page202.
    const std::string url = "http://host" + std::to_string(line % 200) + ".example/page" + std::to_string(line) + "\"";
    // Searching on from the previous hit proves the order, as an entry placed too early would not
    // be found again.
    at = answer->body.find(url, at);
    ASSERT_NE(at, std::string::npos) << line;
    const std::string entry = answer->body.substr(at, answer->body.find('}', at) - at);
    const bool listed = line % 200 == 7 || line % 200 == 99;
    EXPECT_EQ(entry.find("\"error\"") != std::string::npos, listed) << entry;
    refused += listed;
  }
  EXPECT_EQ(refused, 10u);
}

TEST_F(DnsblTest, AResolverThatNeverAnswersGivesTheLinkWhenOpenAndARefusalWhenClosed) {
  SilentDnsServer silent;
  {
    // Started without --dnsbl-fail, so this shows the default: the link is given although the
    // lookup timed out. The block ends this relay before the next one opens the same database.
    const auto open = Start(silent.Address());
    const auto answer = Shorten(open->port(), "http://slow.example/");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    HttpClient scraper(open->port());
    EXPECT_NE(scraper.Get("/metrics")->body.find(R"(tessaro_relay_dnsbl_lookups_total{zone="dbl.test",result="timeout"} 1)"),
              std::string::npos);
  }
  const auto closed = Start(silent.Address(), {"--dnsbl-fail", "closed"});
  // Another host than before, because the database already holds the link for slow.example.
  const auto answer = Shorten(closed->port(), "http://slow2.example/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  EXPECT_EQ(answer->body, message::DnsblUnanswered);
  // At least one query from each relay; a lower bound leaves room for a resolver that asks again.
  EXPECT_GE(silent.QueriesRead(), 2u);
}

TEST_F(DnsblTest, RecheckBlocksTheRecentLinksOfHostsListedSinceAndEveryRelaySeesIt) {
  const std::string database = directory_.File("links.db");
  // Runs without --dnsbl, so the links get made and the later 410 can come only from what recheck
  // wrote to the shared database.
  const auto relay = std::make_unique<RelayProcess>(RelayArguments(database));
  ASSERT_NE(relay->port(), 0) << relay->ErrorOutput();
  std::vector<std::string> later;
  for (const char* url : {"http://later.example/a", "http://www.later.example/b"}) {
    later.push_back(PathOf(Shorten(relay->port(), url)->body));
  }
  const std::string fine = PathOf(Shorten(relay->port(), "http://fine.example/")->body);
  // Made long ago and not visited since: outside --since.
  const CommandOutcome imported = RunRelayCommand(
      {"import", "--db", database},
      R"({"code":"Old0001","type":"t.cn","address":"http://later.example/old","created":"2026-01-01T00:00:00Z","visits":{}})"
      "\n");
  ASSERT_EQ(imported.exitCode, 0) << imported.errors;

  DnsmasqServer dns(Zone, {{"later.example.dbl.test", "127.0.0.2"}});
  const CommandOutcome rechecked =
      RunRelayCommand({"recheck", "--since", "7", "--dnsbl", Zone, "--dns-server", dns.Address(), "--db", database});
  ASSERT_EQ(rechecked.exitCode, 0) << rechecked.errors;
  for (const std::string& path : later) {
    EXPECT_NE(rechecked.output.find(path.substr(1) + "\tdnsbl dbl.test\n"), std::string::npos) << rechecked.output;
    // The block is written by another process, so the running relay is given up to 8 s to notice
    // it.
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(relay->port(), "HEAD", path) == 410; }, 8s)) << path;
  }
  EXPECT_NE(rechecked.output.find("looked up 3 host(s) of 3 link(s), blocked 2 link(s)"), std::string::npos)
      << rechecked.output;
  EXPECT_EQ(StatusOf(relay->port(), "HEAD", fine), 301);
  // Its host is listed too; it still redirects because --since 7 left it out.
  EXPECT_EQ(StatusOf(relay->port(), "HEAD", "/Old0001"), 301);
  const CommandOutcome shown = RunRelayCommand({"show", later.front().substr(1), "--db", database});
  EXPECT_NE(shown.output.find("\tblocked\tdnsbl dbl.test\n"), std::string::npos) << shown.output;
  // Without a zone to ask, recheck ends with exit code 2.
  EXPECT_EQ(RunRelayCommand({"recheck", "--db", database}).exitCode, 2);
}

}  // namespace
