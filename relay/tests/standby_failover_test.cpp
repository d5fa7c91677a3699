// Relays over a primary and its streaming standby, named together in one
// multi-host URI, as operators who outgrow one database server run them:
// the primary dies under load, the standby is promoted, and the relays
// go on with it by themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "http_client.h"
#include "link_load.h"
#include "postgres_environment.h"
#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "wait_until.h"
#include "core/gbk_messages.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* PublicBase = "http://s.example/";
constexpr const char* Database = "links";

// A primary with a synchronous streaming standby, and the URI that names
// both, the writable one to be found by libpq.
class ReplicatedDatabase {
 public:
  ReplicatedDatabase() {
    primary_.Query("postgres", std::string("CREATE DATABASE ") + Database);
    standby_ = std::make_unique<PostgresCluster>(PostgresCluster::StandbyOf{primary_});
    primary_.RequireSynchronousStandby();
  }

  PostgresCluster& primary() { return primary_; }
  PostgresCluster& standby() { return *standby_; }
  std::string Uri() const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(primary_.port()) + ",127.0.0.1:" +
           std::to_string(standby_->port()) + "/" + Database + "?target_session_attrs=read-write";
  }

 private:
  PostgresCluster primary_;
  std::unique_ptr<PostgresCluster> standby_;
};

// New addresses posted to the relays in turn, and redirects of known
// links asked of them, until stopped (or a minute has passed); what came
// back is kept for the test to judge.
class MixedLoad {
 public:
  MixedLoad(std::vector<int> ports, std::map<std::string, std::string> known, int posters = 4,
            std::string run = "load")
      : ports_(std::move(ports)), known_(std::move(known)), run_(std::move(run)) {
    for (int poster = 0; poster < posters; ++poster) threads_.emplace_back([this, poster] { Post(poster); });
    if (!known_.empty()) {
      for (int port : ports_) threads_.emplace_back([this, port] { Redirect(port); });
    }
  }
  ~MixedLoad() { Stop(); }

  void Stop() {
    stop_ = true;
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // Links answered so far, address -> link.
  std::map<std::string, std::string> Answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  size_t AnsweredCount() {
    std::lock_guard lock(mutex_);
    return answered_.size();
  }
  // When the first post after `since` was answered, if one was.
  std::optional<Clock::time_point> FirstAnswerAfter(Clock::time_point since) {
    std::lock_guard lock(mutex_);
    for (Clock::time_point at : answerTimes_) {
      if (at >= since) return at;
    }
    return std::nullopt;
  }
  std::vector<std::string> Faults() {
    std::lock_guard lock(mutex_);
    return faults_;
  }
  size_t unavailable() const { return unavailable_; }
  size_t redirects() const { return redirects_; }

 private:
  void Post(int poster) {
    const auto giveUp = Clock::now() + 60s;
    // An address refused is posted again, as a user would: its link may
    // have been stored when the answer was lost.
    for (int n = 0; !stop_ && Clock::now() < giveUp;) {
      const int port = ports_[static_cast<size_t>(n + poster) % ports_.size()];
      HttpClient client(port, 10s);
      const std::string address = "http://" + run_ + ".example/" + std::to_string(poster) + "/" + std::to_string(n);
      const auto reply = client.Post("/url.php", "url=" + address + "&type=t.cn", FormType);
      std::lock_guard lock(mutex_);
      if (reply && reply->status == 200 && reply->body.starts_with(PublicBase)) {
        answered_[address] = reply->body;
        answerTimes_.push_back(Clock::now());
        ++n;
      } else if (reply && reply->status == 503 && reply->body == message::StorageUnavailable) {
        ++unavailable_;
        std::this_thread::sleep_for(20ms);  // a client's pause before it tries again
      } else {
        ++n;
        faults_.push_back("post of " + address + ": " + (reply ? std::to_string(reply->status) + " " + reply->body
                                                                 : std::string("no answer")));
      }
    }
  }

  void Redirect(int port) {
    HttpClient client(port, 10s);
    const auto giveUp = Clock::now() + 60s;
    while (!stop_ && Clock::now() < giveUp) {
      for (const auto& [address, link] : known_) {
        const auto reply = client.Get(PathOf(link));
        ++redirects_;
        if (!reply || reply->status != 301 || reply->Header("Location") != address) {
          std::lock_guard lock(mutex_);
          faults_.push_back("redirect of " + link + ": " + (reply ? std::to_string(reply->status) : "no answer"));
        }
      }
    }
  }

  std::vector<int> ports_;
  const std::map<std::string, std::string> known_;
  const std::string run_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> unavailable_{0};
  std::atomic<size_t> redirects_{0};
  std::mutex mutex_;
  std::map<std::string, std::string> answered_;
  std::vector<Clock::time_point> answerTimes_;
  std::vector<std::string> faults_;
  std::vector<std::thread> threads_;
};

std::map<std::string, std::string> PostNew(int port, const std::string& prefix, int count) {
  std::map<std::string, std::string> links;
  HttpClient client(port);
  for (int n = 0; n < count; ++n) {
    const std::string address = "http://" + prefix + ".example/" + std::to_string(n);
    const auto reply = client.Post("/url.php", "url=" + address + "&type=t.cn", FormType);
    if (!reply || reply->status != 200) throw std::runtime_error("the post of " + address + " failed");
    links[address] = reply->body;
  }
  return links;
}

int StatusOf(int port, const std::string& path) {
  HttpClient client(port);
  const auto reply = client.Get(path);
  return reply ? reply->status : 0;
}

std::string VisitsOf(PostgresCluster& server, const std::string& code) {
  return server.Query(Database, "SELECT coalesce(sum(count), 0) FROM visits WHERE code = '" + code + "'");
}

// Whether `port`'s relay says, on /healthz and /metrics, that it writes
// to the server on `databasePort`.
bool WritesTo(int port, int databasePort) {
  HttpClient client(port);
  const auto health = client.Get("/healthz");
  const auto metrics = client.Get("/metrics");
  const std::string server = "127.0.0.1:" + std::to_string(databasePort);
  return health && metrics && health->body.find("\ndatabase: write " + server + ", read " + server) != std::string::npos &&
         metrics->body.find("tessaro_relay_database_info{role=\"write\",host=\"127.0.0.1\",port=\"" +
                            std::to_string(databasePort) + "\"} 1\n") != std::string::npos;
}

class StandbyFailoverTest : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_POSTGRES(); }
};

TEST_F(StandbyFailoverTest, ThePromotedStandbyTakesOverUnderLoadAndKeepsEverythingAnswered) {
  ReplicatedDatabase database;
  const std::vector<std::string> options = {"--public-base", PublicBase};
  const auto first = LaunchRelay(database.Uri(), options);
  const auto second = LaunchRelay(database.Uri(), options);
  const std::vector<int> ports = {first->port(), second->port()};

  // Links that both relays have served once, so that both caches hold them.
  std::map<std::string, std::string> cached = PostNew(ports[0], "cached", 20);
  const auto more = PostNew(ports[1], "cached-too", 20);
  cached.insert(more.begin(), more.end());
  for (int port : ports) ASSERT_TRUE(WrongRedirects(port, cached, 1).empty());

  // A link visited a known number of times, and one blocked.
  const auto counted = PostNew(ports[0], "counted", 2);
  const std::string visited = PathOf(counted.begin()->second).substr(1);
  const std::string blocked = PathOf(counted.rbegin()->second).substr(1);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(StatusOf(ports[i % 2], "/" + visited), 301);
  ASSERT_TRUE(WaitUntil([&] { return VisitsOf(database.primary(), visited) == "5"; }, 20s, 50ms));
  ASSERT_EQ(RunRelayCommand({"block", blocked, "--reason", "test", "--db", database.Uri()}).exitCode, 0);
  for (int port : ports) ASSERT_TRUE(WaitUntil([&] { return StatusOf(port, "/" + blocked) == 410; }, 20s, 50ms));
  const std::string generation = database.primary().Query(Database, "SELECT generation FROM block_generation");

  for (int port : ports) EXPECT_TRUE(WritesTo(port, database.primary().port()));

  MixedLoad load(ports, cached);
  ASSERT_TRUE(WaitUntil([&] { return load.AnsweredCount() >= 200; }, 60s, 5ms));
  database.primary().StopImmediately();
  const auto stopped = Clock::now();
  const std::map<std::string, std::string> answeredBeforeStop = load.Answered();
  // Posts meet the outage before the standby takes over.
  ASSERT_TRUE(WaitUntil([&] { return load.unavailable() >= 4; }, 30s, 5ms));
  database.standby().Promote();
  const auto promoted = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return load.FirstAnswerAfter(promoted).has_value(); }, 10s, 5ms));
  const auto firstAfter = *load.FirstAnswerAfter(promoted);
  const size_t answeredAtTakeOver = load.AnsweredCount();
  ASSERT_TRUE(WaitUntil([&] { return load.AnsweredCount() >= answeredAtTakeOver + 200; }, 30s, 5ms));
  load.Stop();

  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  std::cout << "stop to promotion " << duration_cast<milliseconds>(promoted - stopped).count()
            << " ms, promotion to the first link " << duration_cast<milliseconds>(firstAfter - promoted).count()
            << " ms, posts refused meanwhile " << load.unavailable() << ", redirects " << load.redirects() << "\n";
  EXPECT_LE(firstAfter - promoted, 5s);
  for (int port : ports) EXPECT_TRUE(WaitUntil([&] { return WritesTo(port, database.standby().port()); }, 10s, 50ms));
  // No wrong answer, no 5xx redirect of a cached code. (An answer may
  // still arrive after the stop for a commit made before it: every link
  // answered is looked for below.)
  const auto faults = load.Faults();
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();

  // Every link answered before the stop, and after it, on both relays.
  std::map<std::string, std::string> all = load.Answered();
  EXPECT_TRUE(std::includes(all.begin(), all.end(), answeredBeforeStop.begin(), answeredBeforeStop.end()));
  all.insert(cached.begin(), cached.end());
  for (int port : ports) {
    const auto wrong = WrongRedirects(port, all, 8);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong redirects, the first: " << wrong.front();
  }
  EXPECT_EQ(database.standby().Query(Database, "SELECT count(*) FROM links"), std::to_string(all.size() + 2));

  // Visits counted before the stop are there, and later ones are added to
  // them once each; the block holds, and a change of blocks reaches both
  // relays through the counter the standby took over.
  EXPECT_EQ(VisitsOf(database.standby(), visited), "5");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StatusOf(ports[i % 2], "/" + visited), 301);
  EXPECT_TRUE(WaitUntil([&] { return VisitsOf(database.standby(), visited) == "8"; }, 20s, 50ms))
      << VisitsOf(database.standby(), visited);
  for (int port : ports) EXPECT_EQ(StatusOf(port, "/" + blocked), 410);
  EXPECT_EQ(database.standby().Query(Database, "SELECT generation FROM block_generation"), generation);
  ASSERT_EQ(RunRelayCommand({"unblock", blocked, "--db", database.Uri()}).exitCode, 0);
  for (int port : ports) EXPECT_TRUE(WaitUntil([&] { return StatusOf(port, "/" + blocked) == 301; }, 20s, 50ms));
}

// A primary turned read-only while the relay holds connections to it (as
// one is that is turned into a standby of another): writes get the 503
// storage line, not the 500 of a failed write, the connections are dropped,
// and new ones are made once a server takes writes again.
TEST_F(StandbyFailoverTest, AServerThatTurnedReadOnlyIsLeftAndPostsGetTheStorageLine) {
  PostgresCluster server;
  server.Query("postgres", std::string("CREATE DATABASE ") + Database);
  const std::string uri = "postgresql://postgres@127.0.0.1:" + std::to_string(server.port()) + "/" + Database +
                          "?target_session_attrs=read-write";
  const auto relay = LaunchRelay(uri, {"--public-base", PublicBase});
  HttpClient client(relay->port());
  const auto post = [&](const std::string& address) {
    const auto reply = client.Post("/url.php", "url=" + address + "&type=t.cn", FormType);
    return reply ? std::to_string(reply->status) + " " + reply->body : std::string("no answer");
  };
  ASSERT_TRUE(post("http://before.example/").starts_with("200 "));

  const auto turn = [&](const char* value) {
    server.Query("postgres", std::string("ALTER SYSTEM SET default_transaction_read_only = ") + value);
    server.Query("postgres", "SELECT pg_reload_conf()");
    ASSERT_TRUE(WaitUntil([&] { return server.Query("postgres", "SHOW default_transaction_read_only") == value; },
                          10s, 20ms));
  };
  turn("on");
  EXPECT_EQ(post("http://while.example/"), "503 " + std::string(message::StorageUnavailable));
  turn("off");
  EXPECT_TRUE(WaitUntil([&] { return post("http://after.example/").starts_with("200 "); }, 10s, 50ms));
}

// Every link of the database, address by code.
std::map<std::string, std::string> StoredLinks(PostgresCluster& server) {
  std::map<std::string, std::string> links;
  std::istringstream rows(server.Query(Database, "SELECT string_agg(code || ' ' || address, E'\\n') FROM links"));
  for (std::string code, address; rows >> code >> address;) links[code] = address;
  return links;
}

// With the standby synchronous and synchronous_commit on, a link is
// answered only once the standby has it: the primary's postmaster killed
// at a random moment of a load of new links loses none that was answered.
TEST_F(StandbyFailoverTest, WithASynchronousStandbyAKilledPrimaryLosesNoAnsweredLink) {
  std::mt19937 random(std::random_device{}());
  const auto giveUp = Clock::now() + 200s;
  int rounds = 0;
  for (; rounds < 10 && Clock::now() < giveUp; ++rounds) {
    SCOPED_TRACE("round " + std::to_string(rounds));
    ReplicatedDatabase database;
    const auto relay = LaunchRelay(database.Uri(), {"--public-base", PublicBase});
    MixedLoad load({relay->port()}, {}, 8, "round" + std::to_string(rounds));
    const size_t killAt = 20 + random() % 300;
    ASSERT_TRUE(WaitUntil([&] { return load.AnsweredCount() >= killAt; }, 60s, 1ms));
    database.primary().KillPostmaster();
    const std::map<std::string, std::string> answeredAtKill = load.Answered();
    database.standby().Promote();
    ASSERT_TRUE(WaitUntil([&] { return load.AnsweredCount() >= answeredAtKill.size() + 20; }, 30s, 5ms));
    load.Stop();
    const auto faults = load.Faults();
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();

    const auto stored = StoredLinks(database.standby());
    size_t lost = 0;
    for (const auto& [address, link] : load.Answered()) {
      const auto row = stored.find(PathOf(link).substr(1));
      lost += row == stored.end() || row->second != address ? 1 : 0;
    }
    EXPECT_EQ(lost, 0u) << "of " << load.AnsweredCount() << " answered, killed after " << answeredAtKill.size();
  }
  EXPECT_EQ(rounds, 10) << "the rounds took longer than their bound";
}

}  // namespace
