// A PostgreSQL database backed up with pg_dump while a relay serves from
// it, and restored over it with pg_restore as the README says: the links
// and visits of the backup are back, the links made after it are gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>

#include <cstdlib>
#include <string>

#include "form_encoding.h"
#include "http_client.h"
#include "postgres_environment.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a PostgreSQL client tool of the test cluster's server; its exit status.
int RunTool(const std::string& tool, const std::string& arguments) {
  const std::string command = Quoted(PostgresCluster::ServerDirectory() + "/" + tool) + " " + arguments;
  return std::system(command.c_str());
}

std::string Minted(HttpClient& client, const std::string& address) {
  const auto answer = client.Post("/url.php", FormFor(address, "t.cn"), "application/x-www-form-urlencoded");
  EXPECT_TRUE(answer && answer->status == 200) << address;
  return answer ? answer->body.substr(answer->body.rfind('/') + 1) : "";
}

std::int64_t VisitsOf(HttpClient& client, const std::string& code) {
  const auto answer = client.Get("/api/links/" + code);
  if (!answer || answer->status != 200) return -1;
  return boost::json::parse(answer->body).as_object().at("visits").as_int64();
}

}  // namespace

TEST(PostgresBackup, ARestoredDumpBringsBackItsLinksAndVisitsAndNothingMadeAfterIt) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  const std::string database = SharedPostgres()->CreateDatabase();
  const std::string dump = directory.File("links.dump");

  auto relay = LaunchRelay(database);
  HttpClient client(relay->port());
  const std::string kept = Minted(client, "http://backed-up.example/page");
  ASSERT_FALSE(kept.empty());
  for (int visit = 0; visit < 2; ++visit) ASSERT_EQ(client.Get("/" + kept)->status, 301);
  // The visits are in the database, not only counted in the relay.
  const std::string name = database.substr(database.rfind('/') + 1);
  ASSERT_TRUE(WaitUntil([&] { return SharedPostgres()->Query(name, "SELECT sum(count) FROM visits") == "2"; },
                        std::chrono::seconds(10)));

  ASSERT_EQ(RunTool("pg_dump", "--format=custom --file=" + Quoted(dump) + " " + Quoted(database)), 0);
  const std::string lost = Minted(client, "http://after-the-backup.example/");
  ASSERT_FALSE(lost.empty());
  ASSERT_EQ(relay->KillAndWait(SIGTERM), 0);

  ASSERT_EQ(RunTool("pg_restore", "--clean --if-exists --no-owner --dbname=" + Quoted(database) + " " + Quoted(dump)),
            0);
  relay = LaunchRelay(database);
  HttpClient restored(relay->port());
  const auto back = restored.Head("/" + kept);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, 301);
  EXPECT_EQ(back->Header("Location"), "http://backed-up.example/page");
  EXPECT_EQ(VisitsOf(restored, kept), 2);
  const auto gone = restored.Head("/" + lost);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  // The address made after the backup can be shortened again.
  EXPECT_FALSE(Minted(restored, "http://after-the-backup.example/").empty());
  EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
}
