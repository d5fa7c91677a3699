// --access-log and the signals an operator sends, with the real binary:
// one line per request with nothing of a user's address in it, reopened
// by logrotate's rename and SIGHUP without losing a line, and SIGHUP under
// load leaving the relay serving and every visit counted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "http_client.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "text_count.h"
#include "wait_until.h"

namespace {

// Drives the relay over HTTP, sends it signals and then reads the log file, its error output and
// its metrics to see what became of each request. A line may reach the file after the client has
// its answer, so the tests poll until the expected count appears and only then look at the
// content. The helpers split the file into lines and a line into fields. Exact totals of requests
// sent are compared with lines written, lines dropped or visits stored.
constexpr const char* Form = "application/x-www-form-urlencoded";

// A file that does not exist yet gives no lines, so this can be polled while the relay is still to
// create it. A last line without its newline counts as well.
std::vector<std::string> LinesOf(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// What a loaded machine may take to write a line or reopen the log.
constexpr std::chrono::seconds Noticed(30);

// Splits on runs of white space, so a blank inside a field or a field left empty changes the
// number of fields, which the caller checks.
std::vector<std::string> FieldsOf(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> fields;
  for (std::string field; words >> field;) fields.push_back(field);
  return fields;
}

// In the shape a d stands for a digit and anything else for itself. Only the form is checked: a
// month of 99 would pass. Comparing sizes first keeps the index within both strings.
bool IsMillisecondTime(const std::string& text) {
  const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // The cast matters because isdigit is undefined for negative values, which a plain char may
    // hold.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
  }
  return true;
}

TEST(AccessLog, OneLinePerRequestWithTheClientAsCountedAndNoAddress) {
  TempDirectory directory;
  const std::string log = directory.File("access.log");
  auto relay = LaunchRelay(directory.File("links.db"), {"--access-log", log, "--trusted-proxy", "127.0.0.1"});
  HttpClient proxied(relay->port());
  proxied.AddHeader("X-Forwarded-For: 203.0.113.5");
  HttpClient direct(relay->port());
  // Not the trusted address, so this client is logged under its own.
  direct.ConnectFrom("127.0.0.3");

  const auto link = proxied.Post("/url.php", "url=http://secret.example/private%3Fpath&type=is.gd", Form);
  ASSERT_TRUE(link && link->status == 200);
  const std::string code = link->body.substr(link->body.rfind('/') + 1);
  // The query carries the word searched for below, which shows that the logged path leaves the
  // query out.
  ASSERT_EQ(direct.Get("/" + code + "?utm_source=secret.example")->status, 301);
  ASSERT_EQ(direct.Get("/no-such-code-")->status, 404);
  ASSERT_EQ(proxied.Post("/url.php", "url=http://secret.example/&type=bogus", Form)->status, 400);

  const struct {
    std::string client, method, path, type, status, bytes;
  } expected[] = {
      {"203.0.113.5", "POST", "/url.php", "is.gd", "200", std::to_string(link->body.size())},
      {"127.0.0.3", "GET", "/" + code, "-", "301", "0"},
      {"127.0.0.3", "GET", "/no-such-code-", "-", "404", ""},
      {"203.0.113.5", "POST", "/url.php", "-", "400", ""},
  };
  // Waits for the full count before reading, as the last line may still be on its way.
  ASSERT_TRUE(WaitUntil([&] { return LinesOf(log).size() == std::size(expected); }, Noticed)) << LinesOf(log).size();
  const std::vector<std::string> lines = LinesOf(log);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::vector<std::string> fields = FieldsOf(lines[i]);
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_TRUE(IsMillisecondTime(fields[0]));
    EXPECT_EQ(fields[1], expected[i].client);
    EXPECT_EQ(fields[2], expected[i].method);
    EXPECT_EQ(fields[3], expected[i].path);
    EXPECT_EQ(fields[4], expected[i].type);
    EXPECT_EQ(fields[5], expected[i].status);
    // Empty marks an error page whose length is not pinned here.
    if (!expected[i].bytes.empty()) {
      EXPECT_EQ(fields[6], expected[i].bytes);
    }
    EXPECT_NE(fields[7].find('.'), std::string::npos);  // milliseconds with their fraction
    EXPECT_EQ(lines[i].find("secret"), std::string::npos);
  }
}

TEST(AccessLog, ARenameAndSighupStartANewFileWithNoLineLost) {
  TempDirectory directory;
  const std::string log = directory.File("access.log");
  const std::string rotated = directory.File("access.log.1");
  auto relay = LaunchRelay(directory.File("links.db"), {"--access-log", log});
  HttpClient client(relay->port());
  constexpr size_t Before = 150, After = 150;
  for (size_t i = 0; i < Before; ++i) ASSERT_EQ(client.Get("/healthz")->status, 200);
  // Lines still queued when the file is renamed go on into it.
  std::filesystem::rename(log, rotated);
  // The rename has to come first: reopening by name while the old file still bore it would just
  // open that file again.
  ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(log); }, Noticed)) << relay->ErrorOutput();
  for (size_t i = 0; i < After; ++i) ASSERT_EQ(client.Get("/healthz")->status, 200);
  // The sum is what reveals a lost or doubled line, whichever file it went to.
  ASSERT_TRUE(WaitUntil([&] { return LinesOf(rotated).size() + LinesOf(log).size() == Before + After; }, Noticed))
      << LinesOf(rotated).size() << " + " << LinesOf(log).size();
  // A lower bound, since a line of the second batch may still land in the old file.
  EXPECT_GE(LinesOf(rotated).size(), Before);
  EXPECT_GT(LinesOf(log).size(), 0u);
  EXPECT_EQ(CountOf(relay->ErrorOutput(), "reloaded access log"), 1u) << relay->ErrorOutput();
  EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
}

TEST(AccessLog, SighupUnderLoadLeavesTheRelayServingAndEveryVisitCounted) {
  TempDirectory directory;
  const std::string database = directory.File("links.db");
  auto relay = LaunchRelay(database, {"--access-log", directory.File("access.log"), "--sync", "normal"});
  HttpClient client(relay->port());
  const auto link = client.Post("/url.php", "url=http://visited.example/&type=t.cn", Form);
  ASSERT_TRUE(link && link->status == 200);
  const std::string code = link->body.substr(link->body.rfind('/') + 1);

  std::atomic<bool> stop{false};
  std::atomic<long> redirects{0}, failures{0};
  std::vector<std::thread> visitors;
  for (int i = 0; i < 4; ++i) {
    visitors.emplace_back([&] {
      HttpClient visitor(relay->port());
      // The flag is read between requests, so a visitor finishes the one under way and counts its
      // answer; redirects then matches what the relay served.
      while (!stop) {
        const auto answer = visitor.Get("/" + code);
        if (answer && answer->status == 301) ++redirects;
        else ++failures;
      }
    });
  }
  constexpr size_t Hangups = 20;
  for (size_t i = 1; i <= Hangups; ++i) {
    ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
    // Each reload is awaited before the next signal, because pending signals of one kind merge and
    // the count would fall short of 20.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(relay->ErrorOutput(), "reloaded access log") == i; }, Noticed));
  }
  const long during = redirects.load();
  // Fifty more redirects after the last reload show that the relay still serves, not merely that
  // it once did.
  ASSERT_TRUE(WaitUntil([&] { return redirects.load() > during + 50; }, Noticed));
  stop = true;
  // Joining comes before the counters are read, so both are final.
  for (auto& visitor : visitors) visitor.join();
  EXPECT_EQ(failures.load(), 0);

  const int status = relay->KillAndWait(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // A fresh relay reads the figure back from the database, so visits held only in the first one's
  // memory would be missing.
  auto again = LaunchRelay(database, {"--count-visits", "no"});
  HttpClient reader(again->port());
  const auto figures = reader.Get("/api/links/" + code);
  ASSERT_TRUE(figures && figures->status == 200);
  // The comma ends the number; without it 120 would also match 1203.
  EXPECT_NE(figures->body.find("\"visits\":" + std::to_string(redirects.load()) + ","), std::string::npos)
      << figures->body << " after " << redirects.load() << " redirects";
}

// A log that takes no line, as on a full disk: said once, not once per
// request, and every line lost counted for the metrics.
TEST(AccessLog, AFailingLogIsToldOnceAndItsLostLinesCounted) {
  TempDirectory directory;
  auto relay = LaunchRelay(directory.File("links.db"), {"--access-log", "/dev/full"});
  HttpClient client(relay->port());
  constexpr long Requests = 300;
  for (long i = 0; i < Requests; ++i) ASSERT_EQ(client.Get("/healthz")->status, 200);
  // Gives -1 when there is no answer or no such metric, so polling simply goes on.
  const auto dropped = [&client]() -> long {
    const auto metrics = client.Get("/metrics");
    if (!metrics) return -1;
    // The leading newline and trailing space pin the sample line itself, as comment lines in the
    // metrics text can carry the same name.
    const std::string name = "\ntessaro_relay_access_log_dropped_lines_total ";
    const size_t at = metrics->body.find(name);
    return at == std::string::npos ? -1 : std::stol(metrics->body.substr(at + name.size()));
  };
  // Each scrape's own line is lost after its answer.
  EXPECT_TRUE(WaitUntil([&] { return dropped() >= Requests; }, Noticed)) << dropped();
  const std::string errors = relay->ErrorOutput();
  // Three hundred lost lines and the scrapes' own still make one message.
  EXPECT_EQ(CountOf(errors, "cannot write the access log /dev/full"), 1u) << errors;
  EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
}

}  // namespace
