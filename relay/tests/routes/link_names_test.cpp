// Names chosen for links, against the real binary on either engine: the
// bulk page's "ADDRESS NAME" lines and /api/batch's {"url", "alias"}
// objects get a link of that name or their own refusal line by line; a
// name is taken in any case, never the repeat of a plain post, and of two
// relays racing for one name one gets it.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cctype>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "form_encoding.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "store_engines.h"

namespace {

namespace json = boost::json;
constexpr const char* JsonType = "application/json";

// One line asked for and what it must get: its name's link, or a refusal.
struct NameCase {
  std::string name;
  const char* refused;  // the GBK message; nullptr: the link of that name
};

// Minted and named before the cases run, so that "taken" has something to meet.
constexpr const char* TakenName = "Spring-Sale";

const NameCase Cases[] = {
    {"good-name_1", nullptr},
    {"abcd", nullptr},                            // the least length
    {std::string(32, 'z'), nullptr},              // the most
    {"Abc1234", nullptr},                         // of a minted code's length and alphabet
    {"SPRING-SALE", message::NameTaken},          // taken in another case
    {"spring-sale", message::NameTaken},
    {"Static", message::NameReserved},
    {"HEALTHZ", message::NameReserved},
    {"metrics", message::NameReserved},
    {"admin", message::NameReserved},
    {"report", message::NameReserved},
    {"abc", message::NameTooShort},
    {std::string(33, 'z'), message::NameTooLong},
    {"no.dots", message::NameMalformed},
    {"名字名字", message::NameMalformed},
    {"a+b+c+d", message::NameMalformed},
    {"ab%2Fcd", message::NameMalformed},
};

template <class Storage>
class LinkNamesTest : public EngineDatabaseTest<Storage> {
 protected:
  std::unique_ptr<RelayProcess> Start(std::vector<std::string> options = {}) {
    return LaunchRelay(this->Database(), options);
  }
};

using Engines = testing::Types<SqliteStorage, PostgresStorage>;
TYPED_TEST_SUITE(LinkNamesTest, Engines, EngineNames);

json::value PostBatch(int port, const json::array& urls) {
  HttpClient client(port);
  const auto reply = client.Post("/api/batch", json::serialize(json::object{{"type", "t.cn"}, {"urls", urls}}), JsonType);
  EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
  return reply ? json::parse(reply->body) : json::value();
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The relay's links start with the default public base.
const std::string PublicBase = "http://127.0.0.1/";

TYPED_TEST(LinkNamesTest, EachNameGetsItsLinkOrItsOwnRefusalThroughTheApiAndThePage) {
  const auto relay = this->Start();
  const int port = relay->port();
  const json::value first =
      PostBatch(port, {"http://named.example/", json::object{{"url", "http://named.example/"}, {"alias", TakenName}}});
  const std::string plain = std::string(first.at("links").at(0).at("short").as_string());
  ASSERT_EQ(first.at("links").at(1).at("short").as_string(), PublicBase + TakenName);

  // Through the API, one case per line and address.
  json::array urls;
  for (size_t i = 0; i < std::size(Cases); ++i) {
    urls.push_back(json::object{{"url", "http://api.example/" + std::to_string(i)}, {"alias", Cases[i].name}});
  }
  const json::value api = PostBatch(port, urls);
  // Through the page, the same names for addresses of their own.
  std::string text;
  for (size_t i = 0; i < std::size(Cases); ++i) {
    text += "http://page.example/" + std::to_string(i) + "  " + Cases[i].name + "\r\n";
  }
  HttpClient client(port);
  const auto page = client.Post("/", "type=t.cn&urls=" + PercentEncoded(text), FormType);
  ASSERT_TRUE(page && page->status == 200);

  for (size_t i = 0; i < std::size(Cases); ++i) {
    const NameCase& c = Cases[i];
    SCOPED_TRACE(c.name);
    const json::object& line = api.at("links").at(i).as_object();
    if (c.refused == nullptr) {
      // The API's line got it; the page's line of the same name then finds it taken.
      EXPECT_EQ(line.at("short").as_string(), PublicBase + c.name);
      EXPECT_EQ(client.Get("/" + c.name)->Header("Location"), "http://api.example/" + std::to_string(i));
      EXPECT_NE(page->body.find(Utf8FromGbk(message::NameTaken)), std::string::npos);
    } else {
      EXPECT_EQ(line.at("error").as_string(), Utf8FromGbk(c.refused));
      EXPECT_NE(page->body.find(Utf8FromGbk(c.refused)), std::string::npos);
    }
  }
  // Good names in the page's lines, new this time.
  const auto named = client.Post("/", "type=t.cn&urls=" + PercentEncoded("page.example/x\tPage_Name\n"), FormType);
  ASSERT_TRUE(named && named->status == 200);
  EXPECT_NE(named->body.find(PublicBase + "Page_Name"), std::string::npos);
  EXPECT_EQ(client.Get("/Page_Name")->Header("Location"), "http://page.example/x");

  // A plain post of a named address keeps its own plain link, and the
  // program's exchange is what it was.
  const auto again = client.Post("/url.php", "url=http://named.example/&type=t.cn", FormType);
  EXPECT_EQ(again->body, plain);
  EXPECT_EQ(PostBatch(port, {"http://named.example/"}).at("links").at(0).at("short").as_string(), plain);
}

TYPED_TEST(LinkNamesTest, AnOperatorMayTurnNamesOff) {
  const auto relay = this->Start({"--alias", "no"});
  const json::value answer =
      PostBatch(relay->port(), {"http://off.example/", json::object{{"url", "http://off.example/"}, {"alias", "my-name"}}});
  EXPECT_TRUE(answer.at("links").at(0).as_object().contains("short"));
  EXPECT_EQ(answer.at("links").at(1).at("error").as_string(), Utf8FromGbk(message::NamesOff));
  HttpClient client(relay->port());
  const auto page = client.Get("/");
  EXPECT_EQ(page->body.find("name-hint"), std::string::npos) << "the page does not offer what it refuses";
}

TYPED_TEST(LinkNamesTest, NamesCountAgainstTheQuota) {
  const auto relay = this->Start({"--link-quota", "2", "--limit-loopback", "yes"});
  const json::value answer = PostBatch(relay->port(), {json::object{{"url", "q.example/1"}, {"alias", "quota-1"}},
                                                       json::object{{"url", "q.example/2"}, {"alias", "quota-2"}},
                                                       json::object{{"url", "q.example/3"}, {"alias", "quota-3"}}});
  EXPECT_TRUE(answer.at("links").at(0).as_object().contains("short"));
  EXPECT_TRUE(answer.at("links").at(1).as_object().contains("short"));
  EXPECT_TRUE(answer.at("links").at(2).as_object().contains("error"));
}

TYPED_TEST(LinkNamesTest, OfTwoRelaysRacingForOneNameOneGetsIt) {
  const auto one = this->Start();
  const auto two = this->Start();
  for (int round = 0; round < 5; ++round) {
    const std::string name = "race-" + std::to_string(round);
    auto ask = [&](int port, const std::string& spelling, const std::string& address) {
      return std::async(std::launch::async, [=] {
        return PostBatch(port, {json::object{{"url", address}, {"alias", spelling}}}).at("links").at(0).as_object();
      });
    };
    auto first = ask(one->port(), name, "http://one.example/" + name);
    auto second = ask(two->port(), Upper(name), "http://two.example/" + name);
    const json::object a = first.get();
    const json::object b = second.get();
    SCOPED_TRACE(name);
    EXPECT_NE(a.contains("short"), b.contains("short")) << json::serialize(a) << json::serialize(b);
    const json::object& lost = a.contains("error") ? a : b;
    EXPECT_EQ(lost.at("error").as_string(), Utf8FromGbk(message::NameTaken));
    // Never two links: only the winner's spelling leads anywhere.
    HttpClient client(two->port());
    const int lower = client.Get("/" + name)->status;
    const int upper = client.Get("/" + Upper(name))->status;
    EXPECT_EQ((lower == 301) + (upper == 301), 1) << lower << " " << upper;
  }
}

}  // namespace
