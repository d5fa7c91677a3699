// Which request goes where, as a table: no sockets, the real service and
// store behind the routes.
#include <gtest/gtest.h>

#include "backend_setup.h"
#include "gbk_messages.h"
#include "relay_fixture.h"
#include "relay_routes.h"
#include "sqlite_link_store.h"
#include "store_setup.h"

namespace {

constexpr const char* Form = "application/x-www-form-urlencoded";

std::string HeaderOf(const HttpAnswer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return "";
}

class RoutesTest : public testing::Test {
 protected:
  HttpAnswer Answer(const std::string& method, const std::string& target, const std::string& body = "",
                    const std::string& contentType = Form) {
    return routes_.Answer({method, target, contentType, body, "127.0.0.1", ""});
  }

  TempDirectory directory_;
  RelayConfig config_ = TestConfig(directory_);
  // As the relay builds it: the cache of redirects in front of the file.
  std::unique_ptr<LinkStore> store_ = MakeLinkStore(config_);
  RelayService service_{*store_, MakeBackends(config_, *store_), config_.OwnHosts()};
  RelayRoutes routes_{service_, [] { return std::vector<std::string>{"connections: 3/10"}; }};
};

TEST_F(RoutesTest, MethodsAndPaths) {
  const std::string link = Answer("POST", "/url.php", "url=x.com/r&type=t.cn").body;
  ASSERT_TRUE(link.starts_with("http://127.0.0.1/")) << link;
  const std::string code = PathOf(link);

  const struct {
    std::string method;
    std::string target;
    int status;
    std::string allow;
  } cases[] = {
      {"POST", "/url.php", 200, ""},
      {"POST", "/url.php?from=batch", 200, ""},
      {"POST", "http://relay.example/url.php", 200, ""},  // absolute form
      {"POST", "HTTP://relay.example:8086/url.php?x", 200, ""},
      {"GET", "/url.php", 405, "POST"},
      {"HEAD", "/url.php", 405, "POST"},
      {"PUT", "/url.php", 405, "POST"},
      {"FOO", "/url.php", 405, "POST"},
      {"GET", code, 301, ""},
      {"HEAD", code, 301, ""},
      {"GET", code + "?utm_source=x", 301, ""},
      {"GET", "http://relay.example" + code, 301, ""},
      {"POST", code, 405, "GET, HEAD"},
      {"DELETE", code, 405, "GET, HEAD"},
      {"GET", "/Nope123", 404, ""},
      {"POST", "/Nope123", 405, "GET, HEAD"},  // a code's path takes no post, known or not
      {"GET", "/" + std::string(33, 'a'), 404, ""},
      {"GET", "/", 404, ""},
      {"GET", "/no/such/page", 404, ""},
      {"POST", "/other.php", 404, ""},
      {"GET", "http://relay.example", 404, ""},
      {"GET", "*", 404, ""},
      {"GET", "/healthz", 200, ""},
      {"GET", "/healthz?probe=1", 200, ""},
      {"POST", "/healthz", 405, "GET, HEAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    const HttpAnswer answer = Answer(c.method, c.target, "url=x.com/r&type=t.cn");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(HeaderOf(answer, "Allow"), c.allow);
    const std::string expectedBody = c.status == 404   ? message::NotFound
                                     : c.status == 405 ? message::MethodNotAllowed
                                     : c.status == 301 ? ""
                                                       : answer.body;
    EXPECT_EQ(answer.body, expectedBody);
    EXPECT_EQ(HeaderOf(answer, "Location"), c.status == 301 ? "http://x.com/r" : "");
    EXPECT_TRUE(c.target.find("url.php") == std::string::npos || c.status != 200 || answer.body == link);
    EXPECT_FALSE(answer.closeConnection);
  }
}

TEST_F(RoutesTest, WhatNeedsNoStoreIsAnsweredAtOnce) {
  const auto request = [](const std::string& method, const std::string& target) {
    return RelayRequest{method, target, "", "", "127.0.0.1", ""};
  };
  EXPECT_EQ(routes_.AnswerAtOnce(request("GET", "/no/such/page"))->status, 404);
  EXPECT_EQ(routes_.AnswerAtOnce(request("GET", "/url.php"))->status, 405);
  EXPECT_EQ(routes_.AnswerAtOnce(request("POST", "/url.php")), std::nullopt);
  EXPECT_EQ(routes_.AnswerAtOnce(request("GET", "/healthz")), std::nullopt);

  // A link minted here is the likeliest to be opened next: known at once.
  const std::string minted = PathOf(Answer("POST", "/url.php", "url=x.com/once&type=t.cn").body);
  const auto fresh = routes_.AnswerAtOnce(request("GET", minted));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(HeaderOf(*fresh, "Location"), "http://x.com/once");

  // One minted by another relay on the same store is looked up once; then
  // it is known.
  SqliteLinkStore otherRelay(config_.databasePath, SyncMode::Normal);
  ASSERT_EQ(otherRelay.Insert({"Other01", "t.cn", "http://x.com/other"}).outcome, InsertResult::Outcome::Inserted);
  EXPECT_EQ(routes_.AnswerAtOnce(request("GET", "/Other01")), std::nullopt);
  EXPECT_EQ(Answer("GET", "/Other01").status, 301);
  const auto known = routes_.AnswerAtOnce(request("HEAD", "/Other01?x=1"));
  ASSERT_TRUE(known);
  EXPECT_EQ(known->status, 301);
  EXPECT_EQ(HeaderOf(*known, "Location"), "http://x.com/other");

  // An unknown code is not remembered: another relay may mint it.
  EXPECT_EQ(Answer("GET", "/Nope123").status, 404);
  EXPECT_EQ(routes_.AnswerAtOnce(request("GET", "/Nope123")), std::nullopt);
  ASSERT_EQ(otherRelay.Insert({"Nope123", "t.cn", "http://x.com/later"}).outcome, InsertResult::Outcome::Inserted);
  EXPECT_EQ(HeaderOf(Answer("GET", "/Nope123"), "Location"), "http://x.com/later");
}

TEST_F(RoutesTest, HealthShowsTheServicesThenTheServersFiguresAfterOk) {
  const HttpAnswer answer = Answer("GET", "/healthz");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, "text/plain");
  EXPECT_EQ(answer.body, "ok\nlinks: 0/50000000\nstorage: writable\nconnections: 3/10");
}

TEST_F(RoutesTest, APostThatIsNoFormIsRefusedFromItsHead) {
  const struct {
    std::string method;
    std::string target;
    std::string contentType;
    bool refused;
  } cases[] = {
      {"POST", "/url.php", "application/json", true},
      {"POST", "/url.php", "", true},
      {"POST", "http://relay.example/url.php", "text/plain", true},
      {"POST", "/url.php", Form, false},
      {"POST", "/url.php", "Application/X-WWW-Form-Urlencoded; charset=UTF-8", false},
      {"GET", "/url.php", "application/json", false},  // 405 once read, not 415
      {"POST", "/other.php", "application/json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.contentType);
    const auto refusal = routes_.RefuseBeforeBody(c.method, c.target, c.contentType);
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, 415);
    EXPECT_EQ(refusal->body, message::NotForm);
    EXPECT_TRUE(refusal->closeConnection);
  }
}

}  // namespace
