// Batches against the real binary: POST /api/batch and the bulk page's
// form take up to 1,000 lines in one request and answer them in order, as
// POST /url.php would answer each; larger batches and bodies are refused
// whole, with a JSON error or the page, the body cap told from the head.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <set>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "core/utf8_text.h"
#include "hostile_http.h"
#include "relay_fixture.h"
#include "relay_process.h"

namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

constexpr const char* JsonType = "application/json";

std::string BatchJson(const std::string& type, const std::vector<std::string>& urls) {
  json::array list(urls.begin(), urls.end());
  return json::serialize(json::object{{"type", type}, {"urls", std::move(list)}});
}

// A thousand lines: mostly new addresses (some Chinese), every tenth a
// repeat of an earlier one in another spelling, and three refused.
struct ThousandLines {
  ThousandLines() {
    for (int i = 0; i < 1000; ++i) {
      if (i % 10 == 3) {
        sameAs[i] = i - 3;
        urls.push_back("HTTP://BATCH.EXAMPLE:80/" + std::to_string(i - 3) + (i % 20 == 3 ? "/路径" : ""));
        continue;
      }
      urls.push_back("batch.example/" + std::to_string(i) + (i % 20 == 0 ? "/路径" : ""));
    }
    urls[501] = "ftp://batch.example/501";
    urls[502] = "\xE3\x80\x80 ";  // blank but for an ideographic space: no address
    urls[504] = "http://127.0.0.1/Abc1234";
    refused = {{501, message::BadScheme}, {502, message::EmptyAddress}, {504, message::OwnDomain}};
  }

  std::vector<std::string> urls;
  std::map<int, int> sameAs;            // a repeat's line and the line it repeats
  std::map<int, std::string> refused;   // a refused line and its GBK message
};

class BatchApiTest : public testing::Test {
 protected:
  std::optional<HttpReply> PostBatch(HttpClient& client, const std::string& body) {
    return client.Post("/api/batch", body, JsonType);
  }

  TempDirectory directory_;
  std::unique_ptr<RelayProcess> relay_ = LaunchRelay(directory_.File("links.db"), {"--sync", "normal"});
};

TEST_F(BatchApiTest, AThousandLinesInOneRequestAnsweredInOrderAsOnePostEach) {
  const ThousandLines lines;
  HttpClient client(relay_->port());
  const auto reply = PostBatch(client, BatchJson("is.gd", lines.urls));
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(reply->Header("Content-Type"), JsonType);
  EXPECT_NE(reply->Header("Content-Security-Policy"), "");
  EXPECT_EQ(reply->Header("X-Content-Type-Options"), "nosniff");
  const json::array links = json::parse(reply->body).at("links").as_array();
  ASSERT_EQ(links.size(), 1000u);

  std::vector<std::string> shorts;
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const json::object& entry = links[i].as_object();
    EXPECT_EQ(entry.at("url").as_string(), lines.urls[i]) << "the url as sent";
    const auto refused = lines.refused.find(static_cast<int>(i));
    if (refused != lines.refused.end()) {
      EXPECT_FALSE(entry.contains("short"));
      EXPECT_EQ(entry.at("error").as_string(), Utf8FromGbk(refused->second));
      shorts.emplace_back();
      continue;
    }
    shorts.emplace_back(entry.at("short").as_string());
    const auto repeat = lines.sameAs.find(static_cast<int>(i));
    if (repeat != lines.sameAs.end()) {
      EXPECT_EQ(shorts[i], shorts[repeat->second]);
    }
  }
  EXPECT_EQ(std::set<std::string>(shorts.begin(), shorts.end()).size(), 1000 - 100 - 3 + 1);  // and ""

  // Each link leads to its address, and is the one a single post gets.
  for (const int i : {0, 20, 499, 505, 999}) {
    const auto redirect = client.Get(PathOf(shorts[i]));
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 301);
    const std::string expected =
        "http://batch.example/" + std::to_string(i) + (i % 20 == 0 ? "/%E8%B7%AF%E5%BE%84" : "");
    EXPECT_EQ(redirect->Header("Location"), expected);
    EXPECT_EQ(client.Post("/url.php", "url=" + PercentEncoded(lines.urls[i]) + "&type=is.gd", FormType)->body,
              shorts[i]);
  }
  // Sent again, the batch mints nothing and answers the same, as a batch
  // of its own.
  const json::value again = json::parse(PostBatch(client, BatchJson("is.gd", lines.urls))->body);
  EXPECT_EQ(again.at("links"), json::parse(reply->body).at("links"));
  EXPECT_NE(again.at("batch"), json::parse(reply->body).at("batch"));

  // The bulk page's form takes the same lines, far over the 8 KiB of a
  // post, and shows the same links (in the box of links to copy): one
  // line per non-blank line, in order, a refused one's line empty.
  std::string text;
  for (const std::string& url : lines.urls) text += url + "\r\n";
  const auto page = client.Post("/", "urls=" + PercentEncoded(text) + "&type=is.gd", FormType);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->Header("Content-Type"), "text/html; charset=utf-8");
  const std::string box = "<textarea id=\"all-links\"";
  const size_t from = page->body.find('>', page->body.find(box)) + 2;
  std::string copied;
  size_t copiedLines = 0;
  for (size_t i = 0; i < shorts.size(); ++i) {
    if (TrimWhiteSpace(lines.urls[i]).empty()) continue;  // the form has no row for it
    copied += (copiedLines++ == 0 ? "" : "\n") + shorts[i];
  }
  ASSERT_EQ(copiedLines, 999u);
  ASSERT_NE(std::count(shorts.begin(), shorts.end(), ""), 0) << "the batch has refused lines";
  EXPECT_EQ(page->body.substr(from, page->body.find("</textarea>", from) - from), copied);
}

TEST_F(BatchApiTest, RefusesAWholeBatchThatIsTooLargeOrMalformedWithAJsonError) {
  const std::vector<std::string> tooMany(1001, "x.com");
  const std::string longUrl = "http://x.com/" + std::string(2000, 'a');
  const std::vector<std::string> nearCap(120, longUrl);  // some 240 KB: taken
  const struct {
    std::string name;
    std::string body;
    std::string contentType;
    int status;
    std::string message;  // GBK; "" for a batch answered
  } cases[] = {
      {"1,001 lines", BatchJson("t.cn", tooMany), JsonType, 413, message::TooManyUrls},
      {"some 240 KB", BatchJson("t.cn", nearCap), JsonType, 200, ""},
      {"no JSON", "{\"type\": \"t.cn\", \"urls\": [", JsonType, 400, message::NotJson},
      {"a list", "[\"x.com\"]", JsonType, 400, message::NotJsonObject},
      {"no urls", "{\"type\": \"t.cn\"}", JsonType, 400, message::MissingUrls},
      {"a number among urls", "{\"type\": \"t.cn\", \"urls\": [\"x.com\", 7]}", JsonType, 400, message::UrlsNotList},
      {"unknown type", BatchJson("bit.ly", {"x.com"}), JsonType, 400, message::UnknownType},
      {"sent as a form", BatchJson("t.cn", {"x.com"}), FormType, 415, message::NotJsonType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpClient client(relay_->port());
    const auto reply = client.Post("/api/batch", c.body, c.contentType);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body.substr(0, 200);
    EXPECT_EQ(reply->Header("Content-Type"), JsonType);
    const json::object answer = json::parse(reply->body).as_object();
    if (c.message.empty()) {
      EXPECT_EQ(answer.at("links").as_array().size(), nearCap.size());
    } else {
      EXPECT_EQ(answer.at("error").as_string(), Utf8FromGbk(c.message));
    }
  }
}

TEST_F(BatchApiTest, ABodyOverItsRoutesCapIsRefusedFromItsHeadInThatRoutesForm) {
  const struct {
    std::string target;
    std::string contentType;
    size_t length;
    std::string answerType;
  } cases[] = {
      {"/api/batch", JsonType, 256 * 1024 + 1, JsonType},
      {"/", FormType, 256 * 1024 + 1, "text/html; charset=utf-8"},
      {"/url.php", FormType, 8193, "text/plain; charset=GBK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Only the head: the answer must not wait for the body.
    RawConnection connection(relay_->port());
    ASSERT_TRUE(connection.Send("POST " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + c.contentType +
                                "\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n"));
    const auto answers = connection.ReadAnswers(1, 5s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 413);
    EXPECT_EQ(HeaderValue(answers[0], "Content-Type"), c.answerType);
    EXPECT_EQ(HeaderValue(answers[0], "Connection"), "close");
    EXPECT_NE(answers[0].body.find(c.length > 8193 ? "256 KiB" : "8192"), std::string::npos);
  }

  // A chunked body is cut off where it passes the cap.
  RawConnection chunked(relay_->port());
  const std::string chunk(64 * 1024, ' ');
  std::string request = "POST /api/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 5; ++i) request += "10000\r\n" + chunk + "\r\n";
  chunked.Send(request);
  const auto answers = chunked.ReadAnswers(1, 5s);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 413);
  EXPECT_EQ(json::parse(answers[0].body).at("error").as_string(), Utf8FromGbk(message::BatchTooLarge));
}

TEST(BatchRateLimit, ABatchCountsAsItsLinesWhileRedirectsAndTheirCountsGoOn) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--sync", "normal", "--limit-loopback", "yes", "--rate-limit", "1", "--rate-burst",
                                  "1000"});
  HttpClient client(relay->port());
  std::vector<std::string> urls;
  for (int i = 0; i < 1000; ++i) urls.push_back("limited.example/" + std::to_string(i));
  const auto batch = client.Post("/api/batch", BatchJson("t.cn", urls), JsonType);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->status, 200);
  const std::string link = std::string(json::parse(batch->body).at("links").at(0).at("short").as_string());

  // Spent: the next batch, a page and a post wait; a redirect does not.
  const auto again = client.Post("/api/batch", BatchJson("t.cn", {"x.com"}), JsonType);
  EXPECT_EQ(again->status, 429);
  EXPECT_EQ(again->Header("Retry-After"), "1");
  EXPECT_EQ(json::parse(again->body).at("error").as_string(), Utf8FromGbk(message::RateLimited));
  const auto page = client.Get("/");
  EXPECT_EQ(page->status, 429);
  EXPECT_EQ(page->Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(client.Get(PathOf(link) + "+")->status, 429);
  EXPECT_EQ(client.Post("/url.php", "url=x.com&type=t.cn", FormType)->body, message::RateLimited);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(client.Get(PathOf(link))->status, 301) << i;

  // Another client of this machine has its own budget, and sees every
  // visit counted.
  HttpClient other(relay->port());
  other.ConnectFrom("127.0.0.2");
  const auto figures = other.Get("/api/links" + PathOf(link));
  ASSERT_TRUE(figures);
  ASSERT_EQ(figures->status, 200) << figures->body;
  EXPECT_EQ(json::parse(figures->body).at("visits").as_int64(), 1500);
}

}  // namespace
