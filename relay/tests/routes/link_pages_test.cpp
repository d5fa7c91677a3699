// A link's QR code and its page with the real binary: a QR code of a code
// that is not there costs the client's rate as a redirect's miss does,
// while a known code's, drawn once, is answered from memory; the page of
// a link to a look-alike host shows that host as the "xn--" form the
// browser goes to, and a real Chinese host in Chinese.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "relay_fixture.h"
#include "relay_process.h"
#include "temp_directory.h"

namespace {

using namespace std::chrono_literals;

std::string Mint(int port, const std::string& url) {
  HttpClient client(port);
  client.ConnectFrom("127.0.0.2");  // a budget of its own
  const auto link = client.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
  EXPECT_TRUE(link && link->status == 200) << (link ? link->body : "no answer");
  return link ? PathOf(link->body) : "";
}

TEST(LinkPages, AMadeUpCodesQrCodeCountsAgainstTheRateAndAKnownOneIsDrawnOnce) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--limit-loopback", "yes", "--rate-limit", "1", "--rate-burst", "5"});
  const std::string known = Mint(relay->port(), "http://qr.example/");
  HttpClient client(relay->port());
  const auto first = client.Get(known + ".svg");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  EXPECT_EQ(first->Header("Content-Type"), "image/svg+xml");

  // Five made-up codes of the burst, and at most one more a second after.
  const auto start = std::chrono::steady_clock::now();
  int missed = 0;
  int limited = 0;
  for (int i = 0; i < 20; ++i) {
    const auto answer = client.Get("/MadeUp" + std::to_string(i) + ".svg");
    ASSERT_TRUE(answer);
    if (answer->status == 404) ++missed;
    if (answer->status == 429) {
      ++limited;
      EXPECT_FALSE(answer->Header("Retry-After").empty());
    }
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LE(missed, 5 + static_cast<int>(seconds.count()) + 1);
  EXPECT_GE(limited, 20 - 5 - static_cast<int>(seconds.count()) - 1);
  // Redirects' misses and QR codes' share the one budget.
  EXPECT_EQ(client.Get("/MadeUpToo")->status, 429);

  // The known code's drawing comes from memory, past the rate too.
  for (int i = 0; i < 50; ++i) {
    const auto again = client.Get(known + ".svg");
    ASSERT_TRUE(again);
    ASSERT_EQ(again->status, 200) << i;
    ASSERT_EQ(again->body, first->body);
  }
}

TEST(LinkPages, ALinksPageShowsALookalikeHostInItsXnFormAndAChineseOneInChinese) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"));
  struct Case {
    const char* url;
    const char* shown;
    const char* hidden;  // nowhere on the page; null: nothing checked
  };
  const Case cases[] = {
      {"http://xn--pple-43d.com/login", "http://xn--pple-43d.com/login", "\xD0\xB0pple"},
      {"http://xn--gogle-rce.com/", "http://xn--gogle-rce.com/", "g\xCE\xBFogle"},
      {"http://xn--google-k8d.com/", "http://xn--google-k8d.com/", "goo\xCC\xB8gle"},
      {"http://中文.中国/首页", "http://中文.中国/首页", nullptr},
  };
  for (const Case& c : cases) {
    const std::string path = Mint(relay->port(), c.url);
    HttpClient browser(relay->port());
    browser.AddHeader("Accept: text/html");
    const auto page = browser.Get(path + "+");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << c.url;
    EXPECT_NE(page->body.find(c.shown), std::string::npos) << c.url << "\n" << page->body;
    if (c.hidden != nullptr) {
      EXPECT_EQ(page->body.find(c.hidden), std::string::npos) << c.url;
    }
  }
}

}  // namespace
