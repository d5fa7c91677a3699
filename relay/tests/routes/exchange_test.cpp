// The exchange as the program makes it: bodies from the program's own
// encoder, answers read as the program reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "program_form.h"
#include "raw_http.h"
#include "relay_fixture.h"

namespace {

std::string RawLocation(int port, const std::string& method, const std::string& path) {
  const RawAnswer answer = RawExchange(port, method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.status, 301) << path;
  return HeaderValue(answer, "Location").value_or("");
}

class ExchangeTest : public testing::Test {
 protected:
  // The short link for one program line, checked to be a bare ASCII link.
  std::string ShortLink(const std::string& gbkLine, const std::string& token = "t.cn") {
    const auto answer = relay_.PostForm(ProgramFormBody(gbkLine, token));
    EXPECT_TRUE(answer);
    if (!answer) return "";
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->Header("Content-Type"), "text/plain");
    return answer->body;
  }

  // Where the short link redirects, read from the raw answer: the Location
  // header byte for byte, as a browser gets it.
  std::string Location(const std::string& link) { return RawLocation(relay_.port(), "GET", PathOf(link)); }

  TempDirectory directory_;
  RunningRelay relay_{TestConfig(directory_)};
};

TEST_F(ExchangeTest, ChineseAddressWithEveryTrickyCharacterRedirectsRight) {
  // "  http://例子.测试/搜索?q=中文&a=1+2&p=100%#frag=x  " in GBK.
  const std::string line =
      "  http://\xC0\xFD\xD7\xD3.\xB2\xE2\xCA\xD4/\xCB\xD1\xCB\xF7?q=\xD6\xD0\xCE\xC4&a=1+2&p=100%#frag=x  ";
  const std::string link = ShortLink(line);
  ASSERT_TRUE(link.starts_with("http://127.0.0.1/")) << link;
  const std::string code = link.substr(17);
  EXPECT_GE(code.size(), 7u);
  EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos)
      << "no newline, nothing but the code after the base: " << link;
  EXPECT_EQ(Location(link),
            "http://xn--fsqu00a.xn--0zwm56d/%E6%90%9C%E7%B4%A2?q=%E4%B8%AD%E6%96%87&a=1+2&p=100%25#frag=x");
}

TEST_F(ExchangeTest, TheProgramsOwnExampleLine) {
  // 'a/b?c=1 d' is sent as 'url=a%2Fb%3Fc%3D1 d&type=...': the space raw.
  ASSERT_EQ(ProgramFormBody("a/b?c=1 d", "dwz.cn"), "url=a%2Fb%3Fc%3D1 d&type=dwz.cn");
  EXPECT_EQ(Location(ShortLink("a.cn/b?c=1 d", "dwz.cn")), "http://a.cn/b?c=1%20d");
}

TEST_F(ExchangeTest, TheRequestBytesAsWinInetSendsThem) {
  // The program's five header lines in its order, then what WinINet adds.
  const std::string body = ProgramFormBody(" \xD6\xD0\xCE\xC4.example/a b ", "is.gd");
  const std::string request =
      "POST /url.php HTTP/1.1\r\n"
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
      "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n"
      "Referer: http://127.0.0.1/url.php\r\n"
      "Accept-Language: zh-cn\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " + std::to_string(body.size()) + "\r\n"
      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n"
      "Host: 127.0.0.1\r\n"
      "Cache-Control: no-cache\r\n"
      "\r\n" + body;
  const RawAnswer answer = RawExchange(relay_.port(), request);
  ASSERT_EQ(answer.status, 200) << answer.body;
  ASSERT_TRUE(answer.body.starts_with("http://127.0.0.1/")) << answer.body;
  EXPECT_EQ(answer.body.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
  EXPECT_EQ(Location(answer.body), "http://xn--fiq228c.example/a%20b");
}

TEST_F(ExchangeTest, PlusAndSpaceKeepTheirMeaning) {
  // The program sends '+' as %2B and a space raw, so a plus stays a plus
  // and a space becomes %20 in the redirect.
  EXPECT_EQ(Location(ShortLink("http://x.com/a+b c")), "http://x.com/a+b%20c");
  // A raw '+' from another client is a space, as PHP reads a form.
  const auto answer = relay_.PostForm("url=http://x.com/p+q&type=t.cn");
  ASSERT_TRUE(answer);
  EXPECT_EQ(Location(answer->body), "http://x.com/p%20q");
}

TEST_F(ExchangeTest, ARerunBatchGetsTheSameLinks) {
  const std::string first = ShortLink("http://example.com/page?id=1");
  EXPECT_EQ(ShortLink("http://example.com/page?id=1"), first);
  // The same address written differently is the same address.
  EXPECT_EQ(ShortLink("   HTTP://EXAMPLE.com:80/page?id=1\t"), first);
  EXPECT_EQ(ShortLink("example.com/page?id=1"), first);
  // Another type or another address is another link.
  EXPECT_NE(ShortLink("http://example.com/page?id=1", "is.gd"), first);
  EXPECT_NE(ShortLink("http://example.com/page?id=2"), first);
}

TEST_F(ExchangeTest, FieldOrderAndExtraFieldsDoNotMatter) {
  const std::string link = ShortLink("http://example.com/order");
  const auto answer = relay_.PostForm("lang=zh&type=t.cn&url=http%3A%2F%2Fexample%2Ecom%2Forder&x=");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, link);
}

TEST_F(ExchangeTest, HeadAnswersLikeGetWithoutABody) {
  const std::string link = ShortLink("http://example.com/head");
  EXPECT_EQ(RawLocation(relay_.port(), "HEAD", PathOf(link)), "http://example.com/head");
  const auto answer = relay_.Client()->Head(PathOf(link));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 301);
  EXPECT_EQ(answer->body, "");
}

TEST_F(ExchangeTest, TheHealthEndpointAnswers) {
  const auto answer = relay_.Get("/healthz");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // "ok" alone on the first line, then one "name: value" line per figure.
  EXPECT_EQ(answer->body.substr(0, answer->body.find('\n')), "ok");
  EXPECT_NE(answer->body.find("\nconnections: 1/"), std::string::npos) << answer->body;
}

TEST(ExchangePublicBase, EachTokenUsesItsOwnBase) {
  TempDirectory directory;
  RelayConfig config = TestConfig(directory);
  config.types["t.cn"].publicBase = "http://t.example:8080/";
  config.types["dwz.cn"].publicBase = "https://d.example/s/";
  RunningRelay relay(config);
  const auto sina = relay.PostForm(ProgramFormBody("http://x.com/", "t.cn"));
  const auto baidu = relay.PostForm(ProgramFormBody("http://x.com/", "dwz.cn"));
  ASSERT_TRUE(sina && baidu);
  EXPECT_TRUE(sina->body.starts_with("http://t.example:8080/")) << sina->body;
  EXPECT_TRUE(baidu->body.starts_with("https://d.example/s/")) << baidu->body;
  // Codes are served at the root whatever the base's path; a proxy in
  // front strips "/s/".
  const std::string code = baidu->body.substr(std::string("https://d.example/s/").size());
  EXPECT_EQ(RawLocation(relay.port(), "GET", "/" + code), "http://x.com/");
}

}  // namespace

namespace {

TEST(RelayLifecycle, StopsAtOnceEvenBeforeServingBegan) {
  // A stop that comes before the serving thread has started listening
  // must not be lost: the relay would then serve on and its destructor's
  // join would hang. Each start-and-stop runs on a thread of its own, so a
  // lost stop fails here, bounded, instead of hanging the suite.
  TempDirectory directory;
  for (int i = 0; i < 20; ++i) {
    std::promise<void> stopped;
    std::future<void> done = stopped.get_future();
    const auto start = std::chrono::steady_clock::now();
    std::thread cycle([&directory, &stopped] {
      { RunningRelay relay(TestConfig(directory)); }
      stopped.set_value();
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // The relay never stopped and its thread still uses this frame.
      std::fprintf(stderr, "start and stop %d did not end within 10 s\n", i);
      std::_Exit(1);
    }
    cycle.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "start and stop " << i;
  }
}

}  // namespace
