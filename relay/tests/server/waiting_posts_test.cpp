// Posts waiting for their commit hold no worker thread: with a relay of
// two workers over PostgreSQL and its inserts held back, more
// posts than workers wait while a request that reads the store is still
// answered; none of them is answered before its commit, and once the lock
// goes each gets its link, stored.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "form_encoding.h"
#include "postgres_environment.h"
#include "relay_fixture.h"
#include "storage/postgres/postgres_connection.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

TEST(WaitingPosts, HoldNoWorkerWhileTheirInsertsAreHeldBack) {
  REQUIRE_POSTGRES();
  PostgresCluster& cluster = *SharedPostgres();
  const std::string uri = cluster.CreateDatabase();
  const std::string database = uri.substr(uri.rfind('/') + 1);
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.databasePath = uri;
  config.threads = 2;
  RunningRelay relay(config);
  const auto known = relay.PostForm(FormFor("http://known.example/"));
  ASSERT_TRUE(known && known->status == 200);
  const std::string knownCode = PathOf(known->body).substr(1);

  // Rows of the posts' pairs in a transaction left open: their inserts
  // wait for its end. (A lock on the whole table would hold back the
  // preparing of a new connection's statements, reads included.)
  constexpr int Posts = 8;  // four times the workers
  PostgresConnection holder(uri, "the test's lock holder");
  std::string held = "BEGIN; INSERT INTO links (code, type, address, named, shared) VALUES ";
  for (int i = 0; i < Posts; ++i) {
    held += (i > 0 ? ", " : "") + std::string("('Held00") + std::to_string(i) + "', 't.cn', 'http://waiting.example/" +
            std::to_string(i) + "', false, true)";
  }
  holder.Execute(held.c_str());
  std::vector<std::future<std::optional<HttpReply>>> posts;
  for (int i = 0; i < Posts; ++i) {
    posts.push_back(std::async(std::launch::async, [&relay, i] {
      return relay.PostForm(FormFor("http://waiting.example/" + std::to_string(i)));
    }));
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        return cluster.Query(database, "SELECT count(*) FROM pg_locks WHERE NOT granted") != "0";
      },
      10s))
      << "the inserts never met the open transaction";

  // A read needs a worker of its own; a waiting post would hold one.
  HttpClient reader(relay.port(), 5s);
  const auto read = reader.Get("/api/links/" + knownCode);
  ASSERT_TRUE(read) << "no worker was free while the posts waited";
  EXPECT_EQ(read->status, 200);
  for (auto& post : posts) EXPECT_EQ(post.wait_for(0s), std::future_status::timeout) << "answered before its commit";

  holder.Execute("ROLLBACK");
  for (int i = 0; i < Posts; ++i) {
    const auto reply = posts[i].get();
    ASSERT_TRUE(reply) << i;
    ASSERT_EQ(reply->status, 200) << i << ": " << reply->body;
    EXPECT_EQ(relay.store().FindAddressByCode(PathOf(reply->body).substr(1)),
              "http://waiting.example/" + std::to_string(i));
  }
}

}  // namespace
