// A relay that reads from a hot standby (--db-read) as well as from its
// primary (--db): redirects of codes it has not cached come from the
// replica, also with the primary stopped; a code the replica has not
// replayed yet comes from the primary; a replica that stops or hangs
// costs no redirect more than a moment.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "free_port.h"
#include "http_client.h"
#include "link_load.h"
#include "postgres_environment.h"
#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"
#include "core/gbk_messages.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* PublicBase = "http://s.example/";
constexpr const char* Database = "links";

// A primary and a streaming standby of it, asynchronous: the tests stop
// and pause the standby, which a synchronous primary would wait on.
class PrimaryAndReplica : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_POSTGRES();
    primary_ = std::make_unique<PostgresCluster>();
    primary_->Query("postgres", std::string("CREATE DATABASE ") + Database);
    replica_ = std::make_unique<PostgresCluster>(PostgresCluster::StandbyOf{*primary_});
  }

  PostgresCluster& primary() { return *primary_; }
  PostgresCluster& replica() { return *replica_; }
  std::string PrimaryUri() const { return primary_->Uri(Database); }
  std::string ReplicaUri() const { return replica_->Uri(Database); }

  // A relay that writes to the primary and reads from the replica first.
  std::unique_ptr<RelayProcess> ReadingRelay() {
    return LaunchRelay(PrimaryUri(), {"--public-base", PublicBase, "--db-read", ReplicaUri()});
  }

  // `count` new links made through a relay of the primary alone, which
  // no other relay has seen: address -> link.
  std::map<std::string, std::string> MadeElsewhere(const std::string& prefix, int count) {
    const auto writer = LaunchRelay(PrimaryUri(), {"--public-base", PublicBase});
    std::vector<std::string> addresses;
    for (int n = 0; n < count; ++n) addresses.push_back("http://" + prefix + ".example/" + std::to_string(n));
    LoadProgress progress;
    const auto outcomes = PostAddresses(writer->port(), addresses, progress, {.clients = 4});
    std::map<std::string, std::string> links;
    for (size_t i = 0; i < addresses.size(); ++i) {
      EXPECT_EQ(outcomes[i].status, 200) << addresses[i];
      links[addresses[i]] = outcomes[i].body;
    }
    return links;
  }

  // The code of a new link that ends after `visits` visits, made through
  // a relay of the primary alone.
  std::string MadeEnding(int visits) {
    const auto writer = LaunchRelay(PrimaryUri(), {"--public-base", PublicBase});
    HttpClient client(writer->port());
    const auto reply = client.Post("/api/batch",
                                   R"({"type": "t.cn", "urls": [{"url": "http://ending.example/", "max_visits": )" +
                                       std::to_string(visits) + "}]}",
                                   "application/json");
    const std::string prefix = std::string("\"short\":\"") + PublicBase;
    const size_t at = reply ? reply->body.find(prefix) : std::string::npos;
    EXPECT_NE(at, std::string::npos) << (reply ? reply->body : "no answer");
    if (at == std::string::npos) return "";
    return reply->body.substr(at + prefix.size(), reply->body.find('"', at + prefix.size()) - at - prefix.size());
  }

  // Whether the replica has replayed every link of `links`.
  bool Replayed(const std::map<std::string, std::string>& links) {
    return replica_->Query(Database, "SELECT count(*) FROM links") == std::to_string(links.size());
  }

 private:
  std::unique_ptr<PostgresCluster> primary_;
  std::unique_ptr<PostgresCluster> replica_;
};

std::string Body(int port, const std::string& path) {
  HttpClient client(port);
  const auto reply = client.Get(path);
  return reply ? reply->body : "";
}

// The server that `port`'s relay reads from first, as /healthz names it,
// if /metrics names the same.
std::string ReadsFrom(int port) {
  const std::string health = Body(port, "/healthz");
  const size_t start = health.find(", read ");
  if (start == std::string::npos) return "";
  const std::string server = health.substr(start + 7, health.find('\n', start) - start - 7);
  const std::string gauge = "tessaro_relay_database_info{role=\"read\",host=\"127.0.0.1\",port=\"" +
                            server.substr(server.rfind(':') + 1) + "\"} 1\n";
  return Body(port, "/metrics").find(gauge) != std::string::npos ? server : "metrics disagree: " + server;
}

std::string ServerOf(const PostgresCluster& cluster) { return "127.0.0.1:" + std::to_string(cluster.port()); }

std::string CacheEntries(int port) {
  const std::string metrics = Body(port, "/metrics");
  const std::string name = "\ntessaro_relay_cache_entries ";
  const size_t at = metrics.find(name);
  return at == std::string::npos ? "" : metrics.substr(at + name.size(), metrics.find('\n', at + 1) - at - name.size());
}

std::string CodeOf(const std::string& link) { return PathOf(link).substr(1); }

TEST_F(PrimaryAndReplica, CodesTheReplicaHasRedirectWithThePrimaryStopped) {
  const std::string ending = MadeEnding(2);
  auto links = MadeElsewhere("before", 30);
  links["http://ending.example/"] = PublicBase + ending;
  ASSERT_TRUE(WaitUntil([&] { return Replayed(links); }, 30s, 20ms));
  links.erase("http://ending.example/");
  const auto relay = ReadingRelay();
  const int port = relay->port();
  EXPECT_EQ(ReadsFrom(port), ServerOf(replica()));
  ASSERT_EQ(CacheEntries(port), "0") << "the relay must not have the codes at hand";

  // The visits that end a link are counted on the primary, whatever the
  // replica holds: exactly two lead.
  for (int expected : {301, 301, 410}) EXPECT_EQ(StatusOf(port, "GET", "/" + ending), expected);

  primary().StopImmediately();
  // Every code, none of them cached before, and its + page and API.
  const auto wrong = WrongRedirects(port, links, 4);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, the first: " << wrong.front();
  const std::string code = CodeOf(links.begin()->second);
  EXPECT_EQ(StatusOf(port, "GET", "/" + code + "+"), 200);
  const std::string api = Body(port, "/api/links/" + code);
  EXPECT_NE(api.find("\"" + links.begin()->first + "\""), std::string::npos) << api;
  EXPECT_EQ(ReadsFrom(port), ServerOf(replica()));

  // A code the replica lacks may have been made on the primary: no 404
  // while the primary cannot be asked. Posts are never written to the
  // replica.
  HttpClient client(port);
  const auto unknown = client.Get("/Zz9Zz9Z");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 503);
  const auto post = client.Post("/url.php", "url=http://during.example/&type=t.cn", FormType);
  ASSERT_TRUE(post);
  EXPECT_EQ(std::to_string(post->status) + " " + post->body, "503 " + std::string(message::StorageUnavailable));
  EXPECT_EQ(replica().Query(Database, "SELECT count(*) FROM links"), std::to_string(links.size() + 1));
  // A link with an end redirects only as the primary counts it.
  EXPECT_EQ(StatusOf(port, "GET", "/" + ending), 503);
}

TEST_F(PrimaryAndReplica, ACodeTheReplicaHasNotReplayedComesFromThePrimary) {
  const auto relay = ReadingRelay();
  const int port = relay->port();
  ASSERT_TRUE(WaitUntil([&] { return ReadsFrom(port) == ServerOf(replica()); }, 10s, 20ms));

  replica().Query("postgres", "SELECT pg_wal_replay_pause()");
  ASSERT_TRUE(WaitUntil([&] { return replica().Query("postgres", "SELECT pg_get_wal_replay_pause_state()") == "paused"; },
                        10s, 20ms));
  const auto links = MadeElsewhere("paused", 3);
  ASSERT_EQ(replica().Query(Database, "SELECT count(*) FROM links"), "0");
  // While the replica still counts as current, and after it fell behind.
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "behind" : "current");
    if (behind) {
      EXPECT_TRUE(WaitUntil([&] { return ReadsFrom(port) == ServerOf(primary()); }, 20s, 50ms)) << ReadsFrom(port);
    }
    const auto wrong = WrongRedirects(port, links, 1);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, the first: " << wrong.front();
    EXPECT_EQ(StatusOf(port, "GET", "/" + CodeOf(links.rbegin()->second) + "+"), 200);
    EXPECT_EQ(StatusOf(port, "GET", "/api/links/" + CodeOf(links.rbegin()->second)), 200);
  }

  replica().Query("postgres", "SELECT pg_wal_replay_resume()");
  EXPECT_TRUE(WaitUntil([&] { return Replayed(links); }, 20s, 20ms));
  EXPECT_TRUE(WaitUntil([&] { return ReadsFrom(port) == ServerOf(replica()); }, 20s, 50ms)) << ReadsFrom(port);
}

TEST_F(PrimaryAndReplica, ADeletedLinkIsNotTakenFromAReplicaThatStillHasIt) {
  const auto links = MadeElsewhere("deleted", 1);
  ASSERT_TRUE(WaitUntil([&] { return Replayed(links); }, 30s, 20ms));
  const auto relay = ReadingRelay();
  const int port = relay->port();
  const std::string code = CodeOf(links.begin()->second);
  ASSERT_EQ(StatusOf(port, "GET", "/" + code), 301);

  replica().Query("postgres", "SELECT pg_wal_replay_pause()");
  ASSERT_EQ(RunRelayCommand({"delete", code, "--db", PrimaryUri()}).exitCode, 0);
  // Once the relay has heard of the delete, its cache drops the code and
  // the replica's row is not taken: not while the replica counts as
  // current, nor when the primary is away.
  EXPECT_TRUE(WaitUntil([&] { return StatusOf(port, "GET", "/" + code) == 404; }, 10s, 50ms));
  ASSERT_EQ(replica().Query(Database, "SELECT count(*) FROM links"), "1");
  primary().StopImmediately();
  EXPECT_EQ(StatusOf(port, "GET", "/" + code), 503);
}

TEST_F(PrimaryAndReplica, AReplicaOutOfReachAtStartIsLoggedWithoutItsPassword) {
  // A password is taken from a private config file only.
  TempDirectory directory;
  const std::string away = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  const std::string config = directory.File("relay.conf");
  std::ofstream(config) << "db-read = postgresql://postgres:S3cret-pw@" << away << "/links?password=Other-pw\n";
  chmod(config.c_str(), 0600);
  RelayProcess relay(RelayArguments(PrimaryUri(), {"--config", config, "--public-base", PublicBase}));
  ASSERT_NE(relay.port(), 0) << relay.ErrorOutput();
  EXPECT_EQ(ReadsFrom(relay.port()), ServerOf(primary()));
  relay.KillAndWait(SIGTERM);
  const std::string log = relay.ErrorOutput();
  EXPECT_NE(log.find("reads from the replica postgresql://postgres@" + away + "/links failed"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("S3cret-pw"), std::string::npos) << log;
  EXPECT_EQ(log.find("Other-pw"), std::string::npos) << log;
}

// Each redirect of `links` through `port`, timed: the slowest, and what
// went wrong.
struct TimedRedirects {
  Clock::duration slowest{};
  std::vector<std::string> wrong;
};

TimedRedirects RedirectEach(int port, const std::map<std::string, std::string>& links) {
  TimedRedirects result;
  for (const auto& [address, link] : links) {
    HttpClient client(port, 30s);
    const auto start = Clock::now();
    const auto reply = client.Get(PathOf(link));
    result.slowest = std::max(result.slowest, Clock::now() - start);
    if (!reply || reply->status != 301 || reply->Header("Location") != address) {
      result.wrong.push_back(link + ": " + (reply ? std::to_string(reply->status) : std::string("no answer")));
    }
  }
  return result;
}

TEST_F(PrimaryAndReplica, AReplicaThatHangsOrStopsLeavesReadsToThePrimary) {
  // Links that each relay of the test asks for once only, so that none is
  // served from its cache.
  const auto links = MadeElsewhere("away", 40);
  ASSERT_TRUE(WaitUntil([&] { return Replayed(links); }, 30s, 20ms));
  auto part = [&](int from, int to) {
    std::map<std::string, std::string> some;
    int n = 0;
    for (const auto& link : links) {
      if (n >= from && n < to) some.insert(link);
      ++n;
    }
    return some;
  };
  const auto relay = ReadingRelay();
  const int port = relay->port();
  ASSERT_EQ(ReadsFrom(port), ServerOf(replica()));

  // Each of `some` redirects, none waiting long, while reads go to the
  // primary first.
  const auto fromThePrimary = [&](const std::map<std::string, std::string>& some) {
    const TimedRedirects timed = RedirectEach(port, some);
    EXPECT_TRUE(timed.wrong.empty()) << timed.wrong.size() << " wrong, the first: " << timed.wrong.front();
    EXPECT_LT(timed.slowest, 3s);
    EXPECT_EQ(ReadsFrom(port), ServerOf(primary()));
  };

  // A replica that hangs holds a redirect up for its answer limit at most,
  // once; then it is left alone, and tried again a while later.
  replica().Freeze();
  fromThePrimary(part(0, 10));
  replica().Thaw();
  EXPECT_TRUE(WaitUntil([&] { return ReadsFrom(port) == ServerOf(replica()); }, 20s, 50ms)) << ReadsFrom(port);
  EXPECT_TRUE(RedirectEach(port, part(10, 20)).wrong.empty());

  // A replica that stopped refuses at once.
  replica().StopImmediately();
  fromThePrimary(part(20, 40));
  replica().StartAgain();
  EXPECT_TRUE(WaitUntil([&] { return ReadsFrom(port) == ServerOf(replica()); }, 30s, 50ms)) << ReadsFrom(port);
}

}  // namespace
