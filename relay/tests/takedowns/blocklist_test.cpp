// Host blocklists with the real binary: hosts, their subdomains, the
// hosts-format lines and IDNA spellings refused as new links; a stored
// link to a host listed later answers as blocked; the files are read
// again on SIGHUP and when they change on disk; a broken file keeps the
// hosts read before, and one at start-up stops the relay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "core/gbk_messages.h"
#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "takedowns/takedowns.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// SIGHUP reads the files at once; a change on disk is looked at every
// two seconds. The rest is room for a loaded machine.
constexpr auto ReloadBound = 8s;
constexpr auto FileChangeBound = 20s;

class BlocklistTest : public testing::Test {
 protected:
  // Replaced whole, as an operator's download script does it.
  void Write(const std::string& path, const std::string& text) const {
    const std::string partial = path + ".partial";
    std::ofstream(partial, std::ios::binary) << text;
    ASSERT_EQ(std::rename(partial.c_str(), path.c_str()), 0);
  }

  std::unique_ptr<RelayProcess> Start(const std::vector<std::string>& lists) const {
    std::vector<std::string> options;
    for (const std::string& list : lists) {
      options.push_back("--blocklist");
      options.push_back(list);
    }
    return std::make_unique<RelayProcess>(RelayArguments(directory_.File("links.db"), options));
  }

  static int Shorten(int port, const std::string& url, std::string* link = nullptr) {
    HttpClient client(port);
    const auto answer = client.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
    if (!answer) return 0;
    if (answer->status == 403) {
      EXPECT_EQ(answer->body, message::HostListed) << url;
    }
    if (link != nullptr) *link = answer->body;
    return answer->status;
  }

  static int HeadStatus(int port, const std::string& path) {
    HttpClient client(port);
    const auto answer = client.Head(path);
    return answer ? answer->status : 0;
  }

  TempDirectory directory_;
  std::string list_ = directory_.File("phishing.txt");
  std::string second_ = directory_.File("more.txt");
};

TEST_F(BlocklistTest, ListedHostsTheirSubdomainsAndEverySpellingAreRefused) {
  Write(list_,
        "# a phishing list, as published\n"
        "evil.example\n"
        "\n"
        "0.0.0.0 ads.example   # hosts-format\n"
        "127.0.0.1 localhost\n"
        "例子.测试\n");
  Write(second_, "second.example\n");
  const auto relay = Start({list_, second_});
  ASSERT_NE(relay->port(), 0) << relay->ErrorOutput();

  struct Case {
    const char* url;
    int status;
  };
  const Case cases[] = {
      {"http://evil.example/", 403},
      {"https://login.evil.example/a?b", 403},
      {"HTTP://EVIL.EXAMPLE./", 403},
      {"http://ads.example:8080/", 403},
      {"http://xn--fsqu00a.xn--0zwm56d/", 403},
      {"http://例子.测试/x", 403},
      {"http://www.例子.测试/", 403},
      {"http://second.example/", 403},
      {"http://notevil.example/", 200},
      {"http://evil.example.org/", 200},
      {"http://example/", 200},
  };
  for (const Case& c : cases) EXPECT_EQ(Shorten(relay->port(), c.url), c.status) << c.url;
}

TEST_F(BlocklistTest, EachListIsRefusedUnderItsOwnReasonAndABatchAnswersEveryLine) {
  Write(list_, "evil.example\n");
  Write(second_, "phish.example\n");
  const std::string shorteners = std::string(TESSARO_RELAY_LISTS) + "/shorteners.txt";
  const auto relay = Start({shorteners + "=shortener", list_, second_ + "=phishing"});
  ASSERT_NE(relay->port(), 0) << relay->ErrorOutput();
  const struct {
    const char* url;
    const char* line;  // nullptr: shortened
  } cases[] = {
      {"https://bit.ly/3xYzAbc", message::OtherShortener},
      {"http://TinyURL.com/abc", message::OtherShortener},
      {"http://www.t.cn/RxYz", message::OtherShortener},
      {"http://evil.example/", message::HostListed},
      {"http://phish.example/login", message::HostListed},
      {"http://bitly.example/", nullptr},
  };
  std::string batch = R"({"type":"t.cn","urls":[)";
  for (const auto& c : cases) {
    HttpClient client(relay->port());
    const auto answer = client.Post("/url.php", std::string("url=") + c.url + "&type=t.cn", FormType);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.line != nullptr ? 403 : 200) << c.url;
    if (c.line != nullptr) {
      EXPECT_EQ(answer->body, c.line) << c.url;
    }
    batch += std::string(batch.back() == '[' ? "" : ",") + "\"" + c.url + "\"";
  }
  HttpClient script(relay->port());
  const auto answered = script.Post("/api/batch", batch + "]}", "application/json");
  ASSERT_TRUE(answered);
  ASSERT_EQ(answered->status, 200) << answered->body;
  // One entry per line, in order: the listed ones refused, the clean one linked.
  size_t at = 0;
  for (const auto& c : cases) {
    at = answered->body.find(c.url, at);
    ASSERT_NE(at, std::string::npos) << c.url << " in " << answered->body;
    const size_t next = answered->body.find('}', at);
    const std::string entry = answered->body.substr(at, next - at);
    EXPECT_EQ(entry.find("\"error\"") != std::string::npos, c.line != nullptr) << entry;
  }

  HttpClient scraper(relay->port());
  const std::string metrics = scraper.Get("/metrics")->body;
  for (const char* reason : {"shortener", "blocked", "phishing"}) {
    EXPECT_NE(metrics.find(std::string("tessaro_relay_refusals_total{reason=\"") + reason + "\"}"),
              std::string::npos)
        << reason << "\n" << metrics;
  }
  EXPECT_NE(relay->ErrorOutput().find("shorteners.txt: "), std::string::npos);
  EXPECT_NE(relay->ErrorOutput().find("hosts, refused as shortener"), std::string::npos) << relay->ErrorOutput();
}

TEST_F(BlocklistTest, ChangedFilesTakeEffectOnSighupAndWithoutAndABrokenOneKeepsTheOldList) {
  Write(list_, "evil.example\n");
  const auto relay = Start({list_});
  ASSERT_NE(relay->port(), 0) << relay->ErrorOutput();
  std::string link;
  ASSERT_EQ(Shorten(relay->port(), "http://shop.later.example/x", &link), 200);
  const std::string path = PathOf(link);
  HttpClient visitor(relay->port());
  ASSERT_EQ(visitor.Get(path)->status, 301);  // now in the relay's cache

  // Listed later: the stored link answers as blocked, the host is refused.
  Write(list_, "evil.example\nlater.example\n");
  ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
  EXPECT_TRUE(WaitUntil([&] { return HeadStatus(relay->port(), path) == 410; }, ReloadBound));
  HttpClient browser(relay->port());
  browser.AddHeader("Accept: text/html");
  const auto page = browser.Get(path);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 410);
  EXPECT_NE(page->body.find(ListedHostReason), std::string::npos);
  EXPECT_EQ(page->body.find("later.example"), std::string::npos);
  EXPECT_EQ(Shorten(relay->port(), "http://www.later.example/"), 403);

  // Changed on disk and nothing said.
  Write(list_, "evil.example\nlater.example\nquiet.example\n");
  EXPECT_TRUE(WaitUntil([&] { return Shorten(relay->port(), "http://quiet.example/") == 403; }, FileChangeBound));

  // Broken, then gone: the hosts read before stay, with a line each time.
  Write(list_, "<html><body>502 Bad Gateway</body></html>\n");
  ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
  EXPECT_TRUE(WaitUntil([&] { return relay->ErrorOutput().find("line 1") != std::string::npos; }, ReloadBound));
  ASSERT_EQ(std::remove(list_.c_str()), 0);
  EXPECT_TRUE(WaitUntil([&] { return relay->ErrorOutput().find("cannot read") != std::string::npos; },
                        FileChangeBound));
  for (const char* url : {"http://evil.example/", "http://later.example/", "http://quiet.example/"}) {
    EXPECT_EQ(Shorten(relay->port(), url), 403) << url;
  }
  EXPECT_EQ(HeadStatus(relay->port(), path), 410);
  const std::string log = relay->ErrorOutput();
  EXPECT_NE(log.find("keeping the 3 hosts read before"), std::string::npos) << log;

  // Back again: unlisted hosts work once more.
  Write(list_, "evil.example\n");
  ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
  EXPECT_TRUE(WaitUntil([&] { return HeadStatus(relay->port(), path) == 301; }, ReloadBound));
  EXPECT_EQ(Shorten(relay->port(), "http://quiet.example/"), 200);
}

// Every IPv6 spelling of a listed IPv4 address reaches the same machine:
// refused as a new link, and an old link to it answers as blocked once the
// address is listed; a listed mapped literal covers the IPv4 address.
TEST_F(BlocklistTest, MappedIpv6SpellingsOfAListedIpv4AddressAreRefusedAndTheirOldLinksBlocked) {
  Write(list_, "unlisted.example\n");
  const auto relay = Start({list_});
  ASSERT_NE(relay->port(), 0) << relay->ErrorOutput();
  const char* spellings[] = {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/x",
                             "http://[0:0:0:0:0:ffff:1.2.3.4]/", "http://10.0.0.1/"};
  std::vector<std::string> paths;
  for (const char* url : spellings) {
    std::string link;
    ASSERT_EQ(Shorten(relay->port(), url, &link), 200) << url;
    paths.push_back(PathOf(link));
    EXPECT_EQ(HeadStatus(relay->port(), paths.back()), 301) << url;
  }

  Write(list_, "1.2.3.4\n[::ffff:10.0.0.1]\n");
  ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
  EXPECT_TRUE(WaitUntil([&] { return HeadStatus(relay->port(), paths.front()) == 410; }, ReloadBound));
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(HeadStatus(relay->port(), paths[i]), 410) << spellings[i];
    EXPECT_EQ(Shorten(relay->port(), spellings[i]), 403) << spellings[i];
  }
  for (const char* url : {"http://1.2.3.4/", "http://[::ffff:a00:1]/", "http://0x0a000001/"}) {
    EXPECT_EQ(Shorten(relay->port(), url), 403) << url;
  }
  EXPECT_EQ(Shorten(relay->port(), "http://[::ffff:102:305]/"), 200);
}

TEST_F(BlocklistTest, AFileThatCannotBeReadAtStartStopsTheRelayWithOneLine) {
  Write(list_, "fine.example\nnot a host\n");
  for (const std::string& file : {list_, directory_.File("missing.txt")}) {
    const auto relay = Start({file});
    EXPECT_EQ(relay->port(), 0);
    EXPECT_EQ(relay->WaitForExit(), 1);
    const std::string log = relay->ErrorOutput();
    EXPECT_NE(log.find("blocklist " + file), std::string::npos) << log;
  }
}

// What a path can turn into besides a list: a FIFO, a directory, a link
// to an endless device, a file far too large. None is read; each keeps
// the hosts read before with a line saying why, and none holds up the
// blocks of the database, SIGHUP or SIGTERM.
TEST_F(BlocklistTest, APathThatBecomesNoListKeepsTheHostsAndHoldsUpNothing) {
  Write(list_, "evil.example\n");
  const auto relay = Start({list_});
  ASSERT_NE(relay->port(), 0) << relay->ErrorOutput();
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "a FIFO"},
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, "a directory"},
      {"a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
       "a device"},
      {"65 MiB", [](const std::string& path) { ASSERT_EQ(truncate((std::ofstream(path), path.c_str()), 65 << 20), 0); },
       "over 64 MiB"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(list_);
    c.make(list_);
    ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
    EXPECT_TRUE(WaitUntil([&] { return relay->ErrorOutput().find(c.says) != std::string::npos; }, ReloadBound))
        << relay->ErrorOutput();
    EXPECT_EQ(Shorten(relay->port(), "http://evil.example/"), 403);
    // The watch still polls the database: a new block takes effect.
    std::string link;
    ASSERT_EQ(Shorten(relay->port(), "http://fine.example/" + std::to_string(++round), &link), 200);
    const std::string code = PathOf(link).substr(1);
    const CommandOutcome blocked = RunRelayCommand({"block", code, "--db", directory_.File("links.db")});
    ASSERT_EQ(blocked.exitCode, 0) << blocked.errors;
    EXPECT_TRUE(WaitUntil([&] { return HeadStatus(relay->port(), "/" + code) == 410; }, ReloadBound));
  }
  EXPECT_NE(relay->ErrorOutput().find("keeping the 1 hosts read before"), std::string::npos);
  std::filesystem::remove_all(list_);
  ASSERT_EQ(mkfifo(list_.c_str(), 0644), 0);
  ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
  ASSERT_EQ(kill(relay->pid(), SIGTERM), 0);
  EXPECT_TRUE(EndsWithin(relay->pid(), std::chrono::milliseconds(8000)));
  EXPECT_EQ(relay->WaitForExit(), 0);
}

// A list emptied on purpose (or by a download gone wrong) is taken, and
// said plainly: its hosts are served again.
TEST_F(BlocklistTest, AListThatShrinksToNothingIsSaidSo) {
  Write(list_, "evil.example\nworse.example\n");
  const auto relay = Start({list_});
  ASSERT_NE(relay->port(), 0) << relay->ErrorOutput();
  ASSERT_EQ(Shorten(relay->port(), "http://evil.example/"), 403);
  Write(list_, "");
  ASSERT_EQ(kill(relay->pid(), SIGHUP), 0);
  EXPECT_TRUE(WaitUntil([&] { return Shorten(relay->port(), "http://evil.example/") == 200; }, ReloadBound));
  const std::string log = relay->ErrorOutput();
  EXPECT_NE(log.find("blocklist " + list_ + ": lists no host any more (it listed 2)"), std::string::npos) << log;
}

}  // namespace
