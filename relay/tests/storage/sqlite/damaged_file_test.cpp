// A database file whose pages were overwritten: the real binary refuses to
// start on it with one line, and a relay that finds the damage while it
// serves says so on /healthz instead of "ok".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "form_encoding.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "temp_directory.h"

namespace {

constexpr size_t PageSize = 4096;  // SQLite's default

// Links in `path`, made by a relay that is stopped again; their paths.
std::vector<std::string> MakeLinks(const std::string& path, int count) {
  std::vector<std::string> paths;
  const auto relay = LaunchRelay(path, {"--sync", "full"});
  for (int i = 0; i < count; ++i) {
    const RawAnswer answer = RawExchange(relay->port(), FormPostRequest(FormFor("http://kept.example/" + std::to_string(i))));
    EXPECT_EQ(answer.status, 200) << answer.body;
    paths.push_back(answer.body.substr(std::string("http://127.0.0.1").size()));
  }
  EXPECT_TRUE(WIFEXITED(relay->KillAndWait(SIGTERM)));
  return paths;
}

// Overwrites page `page` (from 1) of the file with bytes no page holds.
void OverwritePage(const std::string& path, size_t page) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string garbage(PageSize, '\x5a');
  ASSERT_EQ(pwrite(fd, garbage.data(), garbage.size(), static_cast<off_t>((page - 1) * PageSize)),
            static_cast<ssize_t>(PageSize));
  fsync(fd);
  close(fd);
}

TEST(DamagedFile, TheRelayRefusesToStartOnItWithOneLine) {
  TempDirectory directory;
  const std::string path = directory.File("links.db");
  MakeLinks(path, 20);
  OverwritePage(path, 2);
  RelayProcess relay(RelayArguments(path));
  EXPECT_EQ(relay.port(), 0) << "it listened";
  EXPECT_EQ(relay.WaitForExit(), 1);
  const std::string error = relay.ErrorOutput();
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(DamagedFile, DamageFoundWhileServingMakesHealthFail) {
  TempDirectory directory;
  const std::string path = directory.File("links.db");
  const std::vector<std::string> links = MakeLinks(path, 20);
  const auto relay = LaunchRelay(path, {"--sync", "full"});
  const RawAnswer healthy = RawExchange(relay->port(), GetRequest("/healthz"));
  ASSERT_EQ(healthy.status, 200) << healthy.body;
  OverwritePage(path, 2);
  // What reads the damaged page fails; then health says so, and keeps
  // saying so whatever the probe finds.
  const RawAnswer post = RawExchange(relay->port(), FormPostRequest(FormFor("http://new.example/")));
  const RawAnswer redirect = RawExchange(relay->port(), GetRequest(links.front()));
  EXPECT_EQ(post.status, 500) << post.body;
  EXPECT_EQ(redirect.status, 500) << redirect.body;
  for (int i = 0; i < 3; ++i) {
    const RawAnswer health = RawExchange(relay->port(), GetRequest("/healthz"));
    EXPECT_EQ(health.status, 503) << health.body;
    EXPECT_EQ(HealthFields(health.body)["storage"], "damaged") << health.body;
  }
}

}  // namespace
