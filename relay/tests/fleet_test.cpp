// Several relay processes over one PostgreSQL database behind the shipped
// nginx site, as they are deployed: many clients at once, repeats among
// their addresses, a relay killed and the database stopped while they post.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "core/gbk_messages.h"
#include "http_client.h"
#include "link_load.h"
#include "nginx_balancer.h"
#include "postgres_environment.h"
#include "raw_http.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

constexpr int Posts = 10000;
constexpr int Clients = 64;
constexpr const char* PublicBase = "http://s.example/";
constexpr const char* JsonType = "application/json";
constexpr size_t KiB = 1024;

// The relays, their database and nginx in front of them.
class Fleet {
 public:
  Fleet(PostgresCluster& cluster, int relays, const std::vector<std::string>& options = {"--trusted-proxy", "127.0.0.1"},
        bool https = false)
      : cluster_(cluster), uri_(cluster.CreateDatabase()), database_(uri_.substr(uri_.rfind('/') + 1)) {
    std::vector<std::string> relayOptions = {"--public-base", PublicBase};
    relayOptions.insert(relayOptions.end(), options.begin(), options.end());
    std::vector<int> ports;
    for (int i = 0; i < relays; ++i) {
      relays_.push_back(LaunchRelay(uri_, relayOptions));
      ports.push_back(relays_.back()->port());
    }
    nginx_ = std::make_unique<NginxBalancer>(ports, https);
  }

  int port() const { return nginx_->port(); }
  int httpsPort() const { return nginx_->httpsPort(); }
  RelayProcess& relay(size_t i) { return *relays_[i]; }
  size_t size() const { return relays_.size(); }
  std::string Query(const std::string& sql) const { return cluster_.Query(database_, sql); }

  // Every link in the database, address by code.
  std::map<std::string, std::string> StoredLinks() const {
    std::map<std::string, std::string> links;
    std::istringstream rows(Query("SELECT string_agg(code || ' ' || address, E'\\n') FROM links"));
    for (std::string code, address; rows >> code >> address;) links[code] = address;
    return links;
  }

 private:
  PostgresCluster& cluster_;
  std::string uri_;
  std::string database_;
  std::vector<std::unique_ptr<RelayProcess>> relays_;
  std::unique_ptr<NginxBalancer> nginx_;
};

// `Posts` addresses with repeats among them: every client's first post is
// one of four addresses that all of them race for, and a third of the rest
// repeat an address posted elsewhere in the run, in random order.
std::vector<std::string> AddressesWithRepeats(const std::string& run) {
  const auto address = [&](int n) { return "http://fleet.example/" + run + "/" + std::to_string(n); };
  std::vector<std::string> addresses;
  for (int c = 0; c < Clients; ++c) addresses.push_back(address(c % 4));
  const int distinct = (Posts - Clients) * 2 / 3;
  std::mt19937 random(20261230);
  std::vector<std::string> rest;
  for (int n = 4; n < 4 + distinct; ++n) rest.push_back(address(n));
  while (rest.size() < static_cast<size_t>(Posts - Clients)) {
    rest.push_back(address(4 + static_cast<int>(random() % distinct)));
  }
  std::shuffle(rest.begin(), rest.end(), random);
  addresses.insert(addresses.end(), rest.begin(), rest.end());
  return addresses;
}

// What the posts of one run came to.
struct RunResult {
  std::vector<PostOutcome> outcomes;         // one per post
  std::map<std::string, std::string> links;  // address -> the one link it got
  std::vector<std::string> faults;           // what went wrong, one line each
  std::map<std::string, int> answersByRelay;
  int addressesOnSeveralRelays = 0;  // posted more than once and answered by more than one relay
};

// Checks that every post was answered with a link, the same one for every
// post of an address and a different one for every address.
RunResult Judge(const std::vector<std::string>& addresses, std::vector<PostOutcome> outcomes) {
  RunResult result;
  result.outcomes = std::move(outcomes);
  std::map<std::string, std::set<std::string>> relaysOf;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const PostOutcome& outcome = result.outcomes[i];
    if (outcome.status != 200 || !outcome.body.starts_with(PublicBase)) {
      result.faults.push_back(addresses[i] + ": " + std::to_string(outcome.status) + " " + outcome.body);
      continue;
    }
    ++result.answersByRelay[outcome.relay];
    relaysOf[addresses[i]].insert(outcome.relay);
    const auto [known, added] = result.links.emplace(addresses[i], outcome.body);
    if (!added && known->second != outcome.body) {
      result.faults.push_back(addresses[i] + " got " + known->second + " and " + outcome.body);
    }
  }
  std::set<std::string> distinctLinks;
  for (const auto& [address, link] : result.links) distinctLinks.insert(link);
  if (distinctLinks.size() != result.links.size()) {
    result.faults.push_back(std::to_string(result.links.size() - distinctLinks.size()) + " links serve two addresses");
  }
  for (const auto& [address, relays] : relaysOf) result.addressesOnSeveralRelays += relays.size() > 1 ? 1 : 0;
  return result;
}

// Checks that the database holds exactly `links` (address -> link), the
// links answered, and that each redirects through nginx.
void ExpectStoredAndRedirecting(const Fleet& fleet, const std::map<std::string, std::string>& links) {
  std::map<std::string, std::string> answered;
  for (const auto& [address, link] : links) answered[PathOf(link).substr(1)] = address;
  const auto stored = fleet.StoredLinks();
  EXPECT_EQ(stored.size(), answered.size());
  EXPECT_TRUE(stored == answered) << "the database holds other links than were answered";
  const std::vector<std::string> wrong = WrongRedirects(fleet.port(), links);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong redirects, the first: " << wrong.front();
}

// One line of what the run came to, for the test's log.
void Describe(const RunResult& run, const LoadProgress& progress) {
  std::cout << "links " << run.links.size() << ", 503 answers " << progress.unavailable << ", answers by relay:";
  for (const auto& [relay, answers] : run.answersByRelay) std::cout << " " << relay << "=" << answers;
  std::cout << ", addresses answered by several relays " << run.addressesOnSeveralRelays << "\n";
}

std::string FirstFaults(const std::vector<std::string>& faults) {
  std::string text;
  for (size_t i = 0; i < faults.size() && i < 5; ++i) text += "\n  " + faults[i];
  return std::to_string(faults.size()) + " faults:" + text;
}

class FleetTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_POSTGRES();
    if (!NginxBalancer::Installed()) GTEST_SKIP() << "no nginx installed (apt-get install nginx-light)";
  }
};

// The small set-up of the README: one relay on its database file, its
// options in relay.conf as the README gives them, behind the shipped site
// with the one server line of its upstream.
TEST(OneRelayBehindNginx, ServesPostsRedirectsAndHealthOnItsFileAndCountsEachClient) {
  if (!NginxBalancer::Installed()) GTEST_SKIP() << "no nginx installed (apt-get install nginx-light)";
  TempDirectory directory;
  const std::string conf = directory.File("relay.conf");
  std::ofstream(conf) << "trusted-proxy = 127.0.0.1\n"
                      << "db = " << directory.File("links.db") << "\n"
                      << "public-base = " << PublicBase << "\n"
                      << "limit-loopback = yes\nrate-limit = 1\nrate-burst = 2\n";
  const auto relay = LaunchRelay(directory.File("links.db"), {"--config", conf});
  NginxBalancer nginx({relay->port()});

  HttpClient client(nginx.port());
  client.ConnectFrom("127.0.0.2");
  const auto posted = client.Post("/url.php", "url=http://one.example/a&type=t.cn", FormType);
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200) << posted->body;
  ASSERT_TRUE(posted->body.starts_with(PublicBase)) << posted->body;
  EXPECT_EQ(posted->Header("X-Relay"), "127.0.0.1:" + std::to_string(relay->port()));
  const auto redirect = client.Get(PathOf(posted->body));
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 301);
  EXPECT_EQ(redirect->Header("Location"), "http://one.example/a");
  const auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  // Past its burst the first client is refused; another one, named by
  // nginx, is not: the relay counts clients, not nginx.
  int status = 0;
  for (int i = 0; i < 5 && status != 429; ++i) {
    const auto reply = client.Post("/url.php", "url=http://one.example/" + std::to_string(i) + "&type=t.cn", FormType);
    status = reply ? reply->status : 0;
  }
  EXPECT_EQ(status, 429);
  HttpClient other(nginx.port());
  other.ConnectFrom("127.0.0.3");
  const auto own = other.Post("/url.php", "url=http://one.example/other&type=t.cn", FormType);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
}

TEST_F(FleetTest, FourRelaysGiveEveryAddressOneLinkWhicheverAnswers) {
  Fleet fleet(*SharedPostgres(), 4);
  const std::vector<std::string> addresses = AddressesWithRepeats("plain");
  LoadProgress progress;
  const RunResult run = Judge(addresses, PostAddresses(fleet.port(), addresses, progress));
  Describe(run, progress);
  EXPECT_TRUE(run.faults.empty()) << FirstFaults(run.faults);
  EXPECT_EQ(progress.unavailable.load(), 0u);

  // The load was spread, and repeats met other relays than their first post.
  ASSERT_EQ(run.answersByRelay.size(), 4u);
  for (const auto& [relay, answers] : run.answersByRelay) EXPECT_GE(answers, Posts / 20) << relay;
  EXPECT_GE(run.addressesOnSeveralRelays, 500);
  ExpectStoredAndRedirecting(fleet, run.links);
}

TEST_F(FleetTest, ARelayKilledDuringTheLoadLosesNothingAndNginxSendsItsShareElsewhere) {
  Fleet fleet(*SharedPostgres(), 4);
  const std::vector<std::string> addresses = AddressesWithRepeats("killed");
  LoadProgress progress;
  // The last third of the posts waits for the kill, so that posts are sure
  // to come after it.
  std::atomic<bool> killed{false};
  LoadSettings settings;
  settings.gate = &killed;
  settings.gateIndex = addresses.size() * 2 / 3;
  auto load = std::async(std::launch::async, [&] { return PostAddresses(fleet.port(), addresses, progress, settings); });
  WaitUntil([&] { return progress.answered >= Posts / 3; }, 60s, 2ms);
  const std::string killedRelay = "127.0.0.1:" + std::to_string(fleet.relay(1).port());
  const int status = fleet.relay(1).KillAndWait(SIGKILL);
  killed = true;
  ASSERT_TRUE(WIFSIGNALED(status));
  const size_t answeredAtKill = progress.answered;

  const RunResult run = Judge(addresses, load.get());
  Describe(run, progress);
  EXPECT_TRUE(run.faults.empty()) << FirstFaults(run.faults);
  EXPECT_GT(answeredAtKill, 0u);
  EXPECT_LT(answeredAtKill, static_cast<size_t>(Posts) * 2 / 3);
  EXPECT_GT(run.answersByRelay.count(killedRelay), 0u) << "the killed relay had answered nothing";
  ExpectStoredAndRedirecting(fleet, run.links);
}

TEST_F(FleetTest, TheDatabaseStoppedDuringTheLoadGivesTheLineThenServiceComesBackByItself) {
  PostgresCluster& cluster = *SharedPostgres();
  Fleet fleet(cluster, 4);

  // Links that every relay has served once, so that each one's cache holds them.
  std::map<std::string, std::string> cached;
  {
    HttpClient client(fleet.port());
    for (int n = 0; n < 8; ++n) {
      const std::string address = "http://cached.example/" + std::to_string(n);
      const auto reply = client.Post("/url.php", "url=" + address + "&type=t.cn", FormType);
      ASSERT_TRUE(reply && reply->status == 200);
      cached[address] = reply->body;
    }
    for (size_t i = 0; i < fleet.size(); ++i) EXPECT_TRUE(WrongRedirects(fleet.relay(i).port(), cached, 1).empty());
  }

  // The second half of the posts waits until the server is down, so that
  // however fast the first half goes, the outage meets posts.
  const std::vector<std::string> addresses = AddressesWithRepeats("stopped");
  LoadProgress progress;
  std::atomic<bool> serverStopped{false};
  LoadSettings settings;
  settings.gate = &serverStopped;
  settings.gateIndex = addresses.size() / 2;
  auto load = std::async(std::launch::async, [&] { return PostAddresses(fleet.port(), addresses, progress, settings); });
  ASSERT_TRUE(WaitUntil([&] { return progress.answered >= Posts / 5; }, 60s, 2ms));

  struct ServerBack {
    PostgresCluster* cluster;
    std::atomic<bool>& gate;
    ~ServerBack() {
      gate = true;
      if (cluster != nullptr) cluster->StartAgain();  // also when an assertion below fails
    }
  } serverBack{nullptr, serverStopped};
  cluster.Stop();
  serverBack.cluster = &cluster;
  serverStopped = true;
  EXPECT_TRUE(WaitUntil([&] { return progress.unavailable >= static_cast<size_t>(Clients); }, 60s, 2ms));
  const size_t answeredWhileDown = progress.answered;
  // Meanwhile: every relay says so on /healthz, and the links they hold
  // in memory go on redirecting.
  for (size_t i = 0; i < fleet.size(); ++i) {
    HttpClient client(fleet.relay(i).port());
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(health->body.substr(0, health->body.find('\n')), message::StorageUnavailable);
    EXPECT_NE(health->body.find("\nstorage: unreachable"), std::string::npos) << health->body;
  }
  const std::vector<std::string> wrongWhileDown = WrongRedirects(fleet.port(), cached, 4);
  EXPECT_TRUE(wrongWhileDown.empty()) << wrongWhileDown.front();
  EXPECT_LE(progress.answered - answeredWhileDown, static_cast<size_t>(Clients)) << "links answered without a database";
  cluster.StartAgain();
  serverBack.cluster = nullptr;

  // The clients' retries are answered again, without any relay restarted.
  const RunResult run = Judge(addresses, load.get());
  Describe(run, progress);
  EXPECT_TRUE(run.faults.empty()) << FirstFaults(run.faults);
  EXPECT_EQ(progress.other.load(), 0u);
  EXPECT_GE(progress.unavailable.load(), static_cast<size_t>(Clients));
  std::map<std::string, std::string> links = run.links;
  links.insert(cached.begin(), cached.end());
  ExpectStoredAndRedirecting(fleet, links);
  for (const PostOutcome& outcome : run.outcomes) {
    if (outcome.unavailable > 0) {
      EXPECT_EQ(outcome.unavailableBody, message::StorageUnavailable);
    }
  }
  for (size_t i = 0; i < fleet.size(); ++i) {
    HttpClient client(fleet.relay(i).port());
    std::optional<HttpReply> health;
    // The write probe runs at most once a second.
    WaitUntil(
        [&] {
          health = client.Get("/healthz");
          return health && health->status == 200;
        },
        20s, 100ms);
    EXPECT_EQ(health ? health->status : 0, 200) << (health ? health->body : "");
  }
}

TEST_F(FleetTest, LimitsCountTheClientsBehindNginxWhenItIsTrustedAndNoHeaderOfTheirsCounts) {
  for (const bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "--trusted-proxy 127.0.0.1" : "no trusted proxy");
    std::vector<std::string> options = {"--limit-loopback", "yes", "--rate-limit", "1", "--rate-burst", "3"};
    if (trusted) options.insert(options.end(), {"--trusted-proxy", "127.0.0.1"});
    Fleet fleet(*SharedPostgres(), 1, options);
    int n = 0;
    const auto post = [&](HttpClient& client) {
      const std::string body = "url=http://limits.example/" + std::to_string(++n) + "&type=t.cn";
      const auto reply = client.Post("/url.php", body, FormType);
      return reply ? reply->status : 0;
    };

    // One client of this machine, from 127.0.0.2, that claims to be another
    // client on every post.
    int allowed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
      HttpClient client(fleet.port());
      client.ConnectFrom("127.0.0.2");
      client.AddHeader("X-Forwarded-For: 203.0.113." + std::to_string(i + 1));
      allowed += post(client) == 200 ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(allowed, 3);
    EXPECT_LE(allowed, 4 + static_cast<int>(seconds)) << "in " << seconds << " s";

    // Another one, from 127.0.0.3: counted apart only when nginx is trusted
    // to name it; else all clients behind nginx share one bucket.
    HttpClient other(fleet.port());
    other.ConnectFrom("127.0.0.3");
    EXPECT_EQ(post(other), trusted ? 200 : 429);
  }
}

TEST_F(FleetTest, EveryHostThatNamesNoOtherSiteReachesTheRelaysAsTheDefaultServer) {
  Fleet fleet(*SharedPostgres(), 1);
  struct Case {
    std::string host;
    bool relay;  // else the other site on the port answers
  };
  const std::vector<Case> cases = {
      {"s.example", true},          // the site's server_name
      {"203.0.113.7", true},        // a package built for an IP address
      {"203.0.113.7:80", true},
      {"127.0.0.1", true},
      {"relay.unknown.example", true},
      {OtherSiteName, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Host: " + c.host);
    const RawAnswer answer =
        RawExchange(fleet.port(), "GET /healthz HTTP/1.1\r\nHost: " + c.host + "\r\nConnection: close\r\n\r\n");
    if (c.relay) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_TRUE(HeaderValue(answer, "X-Relay").value_or("").starts_with("127.0.0.1:")) << answer.headers;
    } else {
      EXPECT_EQ(answer.status, 404);
      EXPECT_EQ(answer.body, std::string(OtherSiteAnswer) + "\n");
    }
  }
}

// A thousand addresses of about 220 bytes each: a batch near the relay's
// 256 KiB, far over what any other route takes.
std::vector<std::string> LongAddresses(const std::string& slash) {
  std::vector<std::string> addresses;
  for (int i = 0; i < 1000; ++i) {
    addresses.push_back("big.example" + slash + std::to_string(i) + slash + std::string(200, 'a' + i % 26));
  }
  return addresses;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

TEST_F(FleetTest, AThousandLineBatchPassesNginxOnBothBatchRoutesWhileOtherRoutesKeepTheirCap) {
  Fleet fleet(*SharedPostgres(), 2);
  const std::vector<std::string> addresses = LongAddresses("/");
  const std::string json = "{\"type\": \"t.cn\", \"urls\": [\"" + Joined(addresses, "\", \"") + "\"]}";
  const std::string form = "type=t.cn&urls=" + Joined(LongAddresses("%2F"), "%0D%0A");
  ASSERT_GT(json.size(), 200 * KiB);
  ASSERT_LE(json.size(), 256 * KiB);
  ASSERT_LE(form.size(), 256 * KiB);

  HttpClient client(fleet.port());
  const auto batch = client.Post("/api/batch", json, JsonType);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->status, 200) << batch->body.substr(0, 300);
  std::vector<std::string> shorts;
  const boost::json::value answer = boost::json::parse(batch->body);
  for (const boost::json::value& entry : answer.at("links").as_array()) {
    shorts.emplace_back(entry.at("short").as_string());
  }
  ASSERT_EQ(shorts.size(), addresses.size());
  EXPECT_EQ(std::set<std::string>(shorts.begin(), shorts.end()).size(), addresses.size());
  std::map<std::string, std::string> links;
  for (size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_TRUE(shorts[i].starts_with(PublicBase)) << shorts[i];
    links["http://" + addresses[i]] = shorts[i];
  }
  ExpectStoredAndRedirecting(fleet, links);

  // The bulk page's form, the same lines: the same links on the page.
  const auto page = client.Post("/", form, FormType);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << page->body.substr(0, 300);
  for (const std::string& link : shorts) EXPECT_NE(page->body.find(link), std::string::npos) << link;

  // Past its cap each route gets the relay's own refusal while nginx lets
  // the body through, and nginx's page only well beyond it: the batch
  // routes' room is theirs alone.
  struct Case {
    std::string path;
    std::string type;
    size_t bytes;
    bool relayAnswers;  // else nginx refuses the body itself
  };
  const std::vector<Case> cases = {
      {"/url.php", FormType, 12 * KiB, true},
      {"/url.php", FormType, 20 * KiB, false},
      {"/api/links/abcdefg", JsonType, 20 * KiB, false},
      {"/abcdefg", FormType, 20 * KiB, false},
      {"/api/batch", JsonType, 300 * KiB, true},
      {"/", FormType, 300 * KiB, true},
      {"/api/batch", JsonType, 600 * KiB, false},
      {"/", FormType, 600 * KiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " with " + std::to_string(c.bytes / KiB) + " KiB");
    HttpClient fresh(fleet.port());
    const auto reply = fresh.Post(c.path, std::string(c.bytes, 'a'), c.type);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->Header("X-Relay").starts_with("127.0.0.1:"), c.relayAnswers) << reply->Header("X-Relay");
    EXPECT_EQ(reply->body.find("nginx") != std::string::npos, !c.relayAnswers) << reply->body.substr(0, 300);
  }
}

// One request with curl over HTTPS to 127.0.0.1:`port` as s.example (the
// certificate is the site's own, so not checked): the status, a line, then
// the body.
std::string CurlHttps(int port, const std::string& path, const std::string& form = "") {
  std::string options = "-w '\\n%{http_code}'";
  if (!form.empty()) options += " --data '" + form + "'";
  const std::string output = CurlToSite(port, path, options);
  const size_t last = output.rfind('\n');
  return last == std::string::npos ? output : output.substr(last + 1) + "\n" + output.substr(0, last);
}

TEST_F(FleetTest, WithThePagesOnHttpsTheProgramsPostAndTheLinksStayOnPlainHttp) {
  Fleet fleet(*SharedPostgres(), 2, {"--trusted-proxy", "127.0.0.1"}, true);
  HttpClient plain(fleet.port());
  const auto posted = plain.Post("/url.php", "url=http://tls.example/a&type=t.cn", FormType);
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200) << posted->body;
  ASSERT_TRUE(posted->body.starts_with(PublicBase)) << posted->body;
  const std::string code = PathOf(posted->body);

  // Plain HTTP to the relay's name: exactly the program's post, the
  // redirect and the health check are answered by a relay; the pages, the
  // report form, the API and every other path of the relay's own go to
  // HTTPS. To an IP address, for which no certificate is made, the pages
  // stay on plain HTTP.
  struct Case {
    std::string host;
    std::string method;
    std::string path;
    int status;
    std::string location;  // for a redirect
  };
  const std::string name = "s.example";
  const std::string address = "127.0.0.1";
  const std::vector<Case> cases = {
      {name, "GET", code, 301, "http://tls.example/a"},
      {name, "HEAD", code, 301, "http://tls.example/a"},
      {name, "GET", "/healthz", 200, ""},
      {name, "POST", "/url.php", 200, ""},
      {name, "GET", "/", 308, "https://s.example/"},
      {name, "POST", "/", 308, "https://s.example/"},
      {name, "GET", code + "+", 308, "https://s.example" + code + "+"},
      {name, "GET", "/static/bulk.js", 308, "https://s.example/static/bulk.js"},
      {name, "POST", "/api/batch", 308, "https://s.example/api/batch"},
      {name, "GET", "/api/links" + code, 308, "https://s.example/api/links" + code},
      {name, "GET", "/report", 308, "https://s.example/report"},
      {name, "POST", "/report", 308, "https://s.example/report"},
      {name, "POST", "/api/report", 308, "https://s.example/api/report"},
      {name, "GET", "/admin", 308, "https://s.example/admin"},
      {name, "GET", "/metrics", 308, "https://s.example/metrics"},
      {name, "GET", "/Report", 308, "https://s.example/Report"},
      {name, "GET", "/.well-known/security.txt", 308, "https://s.example/.well-known/security.txt"},
      {name, "GET", "/url.php/x", 308, "https://s.example/url.php/x"},
      {name, "GET", "/healthz/", 308, "https://s.example/healthz/"},
      {address, "GET", code, 301, "http://tls.example/a"},
      {address, "GET", "/", 200, ""},
      {address, "GET", "/report", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.method + " " + c.path);
    HttpClient client(fleet.port());
    client.SetHost(c.host);
    const std::string body = c.path == "/url.php" ? "url=http://tls.example/a&type=t.cn" : "";
    const auto reply = client.Send(c.method, c.path, body, c.method == "POST" ? FormType : "");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body.substr(0, 200);
    EXPECT_EQ(reply->Header("Location"), c.location);
    EXPECT_EQ(reply->Header("X-Relay").starts_with("127.0.0.1:"), c.status != 308) << reply->Header("X-Relay");
  }

  // HTTPS: the pages, and what plain HTTP serves too.
  const std::string bulk = CurlHttps(fleet.httpsPort(), "/");
  EXPECT_TRUE(bulk.starts_with("200\n")) << bulk.substr(0, 200);
  EXPECT_NE(bulk.find("<form"), std::string::npos) << bulk.substr(0, 200);
  const std::string info = CurlHttps(fleet.httpsPort(), code + "+");
  EXPECT_TRUE(info.starts_with("200\n")) << info.substr(0, 200);
  EXPECT_NE(info.find("http://tls.example/a"), std::string::npos);
  EXPECT_EQ(CurlHttps(fleet.httpsPort(), "/url.php", "url=http://tls.example/a&type=t.cn"), "200\n" + posted->body);
}

}  // namespace
