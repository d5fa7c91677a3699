// Links answered before a kill -9 all redirect after the restart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>

#include "relay_fixture.h"
#include "relay_process.h"

namespace {

TEST(Durability, AnsweredLinksSurviveSigkillAndRestart) {
  TempDirectory directory;
  const std::string databasePath = directory.File("links.db");
  std::map<std::string, std::string> linkByAddress;
  {
    // The default sync mode: what ships.
    RelayProcess relay(RelayArguments(databasePath));
    ASSERT_NE(relay.port(), 0) << relay.ErrorOutput();
    HttpClient client(relay.port());
    for (int i = 0; i < 300; ++i) {
      const std::string address = "http://durable.example/" + std::to_string(i);
      const auto answer = client.Post("/url.php", "url=" + address + "&type=dwz.cn", FormType);
      ASSERT_TRUE(answer);
      ASSERT_EQ(answer->status, 200);
      linkByAddress[address] = answer->body;
    }
    // No shutdown of any kind: the last answer was just read.
    const int status = relay.KillAndWait(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  RelayProcess restarted(RelayArguments(databasePath));
  ASSERT_NE(restarted.port(), 0) << restarted.ErrorOutput();
  HttpClient client(restarted.port());
  for (const auto& [address, link] : linkByAddress) {
    const auto redirect = client.Get(PathOf(link));
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 301) << link;
    EXPECT_EQ(redirect->Header("Location"), address);
  }
  // And a re-run of the batch mints nothing new.
  for (const auto& [address, link] : linkByAddress) {
    const auto again = client.Post("/url.php", "url=" + address + "&type=dwz.cn", FormType);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, link);
  }
}

}  // namespace
