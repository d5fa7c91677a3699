// Which request goes where, as a table: no sockets, the real service and
// store behind the routes.
#include <gtest/gtest.h>
#include <cctype>

#include "core/gbk_messages.h"
#include "core/utc_time.h"
#include "core/zone_time.h"
#include "handler_pass.h"
#include "header_lookup.h"
#include "relay_fixture.h"
#include "routes/relay_routes.h"
#include "routes/route_table.h"
#include "service/link_name.h"
#include "storage/sqlite/sqlite_link_store.h"
#include "web/qr_svg.h"
#include "wiring/backend_setup.h"
#include "wiring/engine_setup.h"

namespace {

// The type Answer sends unless told otherwise, so that a post in these tests reaches its handler.
constexpr const char* Form = "application/x-www-form-urlencoded";

// A header that is missing reads as empty, which lets the tables below write "" for "not sent".
std::string HeaderOf(const HttpAnswer& answer, const std::string& name) {
  return FindHeader(answer.headers, name).value_or("");
}

// Each test gets a fixture of its own, with a new directory and database, so codes minted and
// visits counted in one test are not seen by another.
class RoutesTest : public testing::Test {
 protected:
  // Takes the request through ServeRequest, so a redirect the cache knows may be answered from
  // there. The form type goes with GETs as well, where it makes no difference.
  HttpAnswer Answer(const std::string& method, const std::string& target, const std::string& body = "",
                    const std::string& contentType = Form) {
    return ServeRequest(routes_, {method, target, PathOfTarget(target), contentType, body, "127.0.0.1", ""});
  }

  // The order of these members matters: each is built from the ones above it, and all of them go
  // before the directory that holds their database.
  TempDirectory directory_;
  RelayConfig config_ = TestConfig(directory_);
  // As the relay builds it: the cache of redirects in front of the file.
  std::unique_ptr<LinkStore> store_ = OpenCachedLinks(*OpenEngine(config_, EngineAccess::Create), config_);
  // Opened from the same configuration as the store, so links and visits share one database. The
  // flag turns counting on; a later test passes false to see redirects without it.
  VisitCounting visits_{OpenEngine(config_, EngineAccess::Create)->OpenVisits(), true};
  RelayService service_{*store_, MakeBackends(config_, *store_), config_.OwnHosts(), {}, &visits_};
  // The function supplies the server's own lines for the health page. No proxy is trusted here, as
  // the third argument is left out.
  RelayRoutes routes_{service_, [] { return std::vector<std::string>{"connections: 3/10"}; }};
};

TEST_F(RoutesTest, MethodsAndPaths) {
  // Minted before the table is written, since many rows are built from its code.
  const std::string link = Answer("POST", "/url.php", "url=x.com/r&type=t.cn").body;
  ASSERT_TRUE(link.starts_with("http://127.0.0.1/")) << link;
  // Keeps its leading slash, so a row can append "+" or ".svg" to it or put "/api/links" in front
  // and have a whole path.
  const std::string code = PathOf(link);

  const std::string Line = "text/plain; charset=GBK";
  const std::string Html = "text/html; charset=utf-8";
  const std::string Json = "application/json";
  const struct {
    std::string method;
    std::string target;
    int status;
    std::string allow;
    std::string contentType;
  } cases[] = {
      {"POST", "/url.php", 200, "", "text/plain"},
      {"POST", "/url.php?from=batch", 200, "", "text/plain"},
      {"POST", "http://relay.example/url.php", 200, "", "text/plain"},  // absolute form
      {"POST", "HTTP://relay.example:8086/url.php?x", 200, "", "text/plain"},
      {"GET", "/url.php", 405, "POST", Line},
      {"HEAD", "/url.php", 405, "POST", Line},
      {"PUT", "/url.php", 405, "POST", Line},
      {"FOO", "/url.php", 405, "POST", Line},
      {"GET", code, 301, "", ""},
      {"HEAD", code, 301, "", ""},
      {"GET", code + "?utm_source=x", 301, "", ""},
      {"GET", "http://relay.example" + code, 301, "", ""},
      {"POST", code, 405, "GET, HEAD", Line},
      {"DELETE", code, 405, "GET, HEAD", Line},
      {"GET", "/Nope123", 404, "", Line},
      {"POST", "/Nope123", 405, "GET, HEAD", Line},  // a code's path takes no post, known or not
      {"GET", "/" + std::string(33, 'a'), 404, "", Line},
      {"GET", "/no/such/page", 404, "", Line},
      {"POST", "/other.php", 404, "", Line},
      {"GET", "*", 404, "", Line},
      {"GET", "/healthz", 200, "", "text/plain"},
      {"GET", "/healthz?probe=1", 200, "", "text/plain"},
      {"POST", "/healthz", 405, "GET, HEAD", Line},
      // The pages.
      {"GET", "/", 200, "", Html},
      {"HEAD", "/", 200, "", Html},
      {"GET", "http://relay.example", 200, "", Html},
      {"POST", "/", 400, "", Html},  // a form without urls
      {"PUT", "/", 405, "GET, HEAD, POST", Html},
      {"GET", code + "+", 200, "", Html},
      {"HEAD", code + "+?x=1", 200, "", Html},
      {"GET", "/Nope123+", 404, "", Html},
      {"POST", code + "+", 405, "GET, HEAD", Html},
      {"GET", "/+", 404, "", Line},
      {"GET", code + "++", 404, "", Line},
      {"GET", "/static/pages.css", 200, "", "text/css; charset=utf-8"},
      {"GET", "/static/bulk.js", 200, "", "text/javascript; charset=utf-8"},
      {"GET", "/static/other.js", 404, "", Line},
      {"POST", "/static/bulk.js", 405, "GET, HEAD", Line},
      {"GET", "/favicon.ico", 200, "", "image/vnd.microsoft.icon"},
      {"HEAD", "/favicon.ico", 200, "", "image/vnd.microsoft.icon"},
      {"GET", "/robots.txt", 200, "", "text/plain; charset=utf-8"},
      {"GET", "/robots.txt?x", 200, "", "text/plain; charset=utf-8"},
      {"POST", "/robots.txt", 405, "GET, HEAD", Line},
      // A link's QR code, beside its page.
      {"GET", code + ".svg", 200, "", "image/svg+xml"},
      {"HEAD", code + ".svg?x=1", 200, "", "image/svg+xml"},
      {"GET", "/Nope123.svg", 404, "", Html},
      {"POST", code + ".svg", 405, "GET, HEAD", Html},
      {"GET", "/.svg", 404, "", Line},
      {"GET", code + ".svg.svg", 404, "", Line},
      {"GET", code + ".SVG", 404, "", Line},
      {"GET", code + "+.svg", 404, "", Line},
      // The API answers JSON, refusals included.
      {"GET", "/api/links" + code, 200, "", Json},
      {"GET", "/api/links/Nope123", 404, "", Json},
      {"GET", "/api/links/", 404, "", Json},
      {"GET", "/api/links" + code + "+", 404, "", Json},
      {"GET", "/api/other", 404, "", Json},
      {"DELETE", "/api/links" + code, 405, "GET, HEAD", Json},
      {"GET", "/api/batch", 405, "POST", Json},
      {"POST", "/api/batch", 415, "", Json},  // a form, not JSON
      // Reports of abuse; without a desk none are taken, and without an
      // abuse contact there is no security.txt.
      {"GET", "/report", 200, "", Html},
      {"HEAD", "/report?link=Abc1234", 200, "", Html},
      {"POST", "/report", 503, "", Html},
      {"PUT", "/report", 405, "GET, HEAD, POST", Html},
      {"GET", "/api/report", 405, "POST", Json},
      {"POST", "/api/report", 415, "", Json},  // a form, not JSON
      {"GET", "/.well-known/security.txt", 404, "", Line},
      {"POST", "/.well-known/security.txt", 405, "GET, HEAD", Line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    // Every request carries this same form, which explains some rows: POST / finds no urls in it
    // and answers 400, and POST /api/batch answers 415 because a form is not JSON.
    const HttpAnswer answer = Answer(c.method, c.target, "url=x.com/r&type=t.cn");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(HeaderOf(answer, "Allow"), c.allow);
    EXPECT_EQ(answer.contentType, c.contentType);
    if (c.contentType == Line) {
      // The rows that answer with a plain line are all 404 or 405, so there are just these two
      // texts to tell apart. A new row with another status needs its own here.
      EXPECT_EQ(answer.body, c.status == 404 ? message::NotFound : message::MethodNotAllowed);
    }
    if (c.contentType == Json && c.status != 200) {
      EXPECT_TRUE(answer.body.starts_with("{\"error\":\"")) << answer.body;
    }
    // Whatever a browser shows carries the security headers; the
    // program's answers (plain lines, redirects) carry none of them.
    const bool forBrowsers = c.contentType != Line && c.contentType != "text/plain" && c.status != 301;
    EXPECT_EQ(HeaderOf(answer, "Content-Security-Policy").empty(), !forBrowsers);
    EXPECT_EQ(HeaderOf(answer, "X-Frame-Options"), forBrowsers ? "DENY" : "");
    EXPECT_EQ(HeaderOf(answer, "Location"), c.status == 301 ? "http://x.com/r" : "");
    // Reads as "if url.php answered 200, then with the same link": shortening the same address
    // under the same type again gives the code already minted, not a new one.
    EXPECT_TRUE(c.target.find("url.php") == std::string::npos || c.status != 200 || answer.body == link);
    // A 415 is decided from the head, with the body still to come, so the connection is not kept.
    // The 404s and 405s leave it open.
    EXPECT_EQ(answer.closeConnection, c.status == 415);
  }
}

TEST_F(RoutesTest, AMistypedLinkShowsABrowserThePageAndTheProgramItsLine) {
  const std::string code = PathOf(Answer("POST", "/url.php", "url=x.com/typed&type=t.cn").body);
  const std::string Browser = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  const struct {
    std::string method;
    std::string target;
    std::string accept;
    int status;
    bool page;
  } cases[] = {
      {"GET", "/Nope123", Browser, 404, true},
      {"HEAD", "/Nope123", Browser, 404, true},
      {"GET", "/Nope123?from=qq", "text/html", 404, true},
      {"GET", "/no-such-code", Browser, 404, true},  // not even a code
      {"GET", "/Nope123", "", 404, false},
      {"GET", "/Nope123", "*/*", 404, false},
      {"GET", "/Nope123", "text/plain", 404, false},
      {"GET", "/Nope123", "text/html;q=0", 404, false},
      {"GET", "/no/such/page", Browser, 404, false},  // the page's links are relative to "/"
      {"POST", "/other.php", Browser, 404, false},
      {"GET", code, Browser, 301, false},  // a link that is there still leads on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " Accept: " + c.accept);
    // Answered without waiting or after the store, the same.
    const RelayRequest request{c.method, c.target, PathOfTarget(c.target), "", "", "127.0.0.1", "", c.accept};
    const HttpAnswer afterTheStore = ServeRequest(routes_, request);
    // Where the quick pass has no answer, as for a well-formed code that only the store can judge,
    // the first answer is taken again. For a path such as /no/such/page both passes answer and are
    // really compared.
    const HttpAnswer withoutWaiting = AnswerAtOnce(routes_, request).value_or(afterTheStore);
    for (const HttpAnswer& answer : {afterTheStore, withoutWaiting}) {
      EXPECT_EQ(answer.status, c.status);
      // A redirect has neither the page nor the line, so its status is all there is to check.
      if (c.status == 301) continue;
      if (c.page) {
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
        EXPECT_NE(answer.body.find("<h1>短链不存在</h1>"), std::string::npos);
        // From /Nope123 the address ./ leads to /, but from /no/such/page it would lead to
        // /no/such/, where there is nothing.
        EXPECT_NE(answer.body.find("<a href=\"./\">批量缩短网址</a>"), std::string::npos);
        EXPECT_FALSE(HeaderOf(answer, "Content-Security-Policy").empty());
      } else {
        // The program shows the body as the line: byte for byte as ever.
        EXPECT_EQ(answer.contentType, "text/plain; charset=GBK");
        EXPECT_EQ(answer.body, message::NotFound);
        EXPECT_EQ(HeaderOf(answer, "Content-Security-Policy"), "");
      }
    }
  }
}

TEST_F(RoutesTest, AQrCodeSaysItsLinksShortLink) {
  const std::string link = Answer("POST", "/url.php", "url=x.com/scanned&type=t.cn").body;
  const HttpAnswer answer = Answer("GET", PathOf(link) + ".svg");
  ASSERT_EQ(answer.status, 200);
  // Drawn from the whole short link with its scheme and host, not from the code alone, so a
  // scanner gets an address it can open.
  EXPECT_EQ(answer.body, QrSvg(link).value());
  // May be kept for a day, 86400 seconds, by anyone on the way. A redirect may not, since its
  // visits are counted, while fetching the picture counts nothing.
  EXPECT_EQ(HeaderOf(answer, "Cache-Control"), "public, max-age=86400");
  // Not a visit of the link.
  EXPECT_EQ(service_.Figures(PathOf(link).substr(1), UtcDay(std::chrono::system_clock::now())).value().visits.total, 0);
}

TEST_F(RoutesTest, OnlyTheRelaysOwnLinksHaveACodeForTheirQrCode) {
  const std::string link = Answer("POST", "/url.php", "url=x.com/own&type=dwz.cn").body;
  const struct {
    std::string type;
    std::string link;
    std::optional<std::string> code;
  } cases[] = {
      {"dwz.cn", link, PathOf(link).substr(1)},
      {"t.cn", link, PathOf(link).substr(1)},  // every type's links live under the same base here
      {"dwz.cn", "https://dwz.cn/abc1234", std::nullopt},  // an upstream's link
      {"dwz.cn", "http://127.0.0.1/", std::nullopt},
      {"dwz.cn", "http://127.0.0.10/abc1234", std::nullopt},
      {"bogus", link, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(service_.OwnCodeOf(c.type, c.link), c.code) << c.type << " " << c.link;
}

TEST_F(RoutesTest, VisitsCountOnTheDayOfThePagesClock) {
  // The zones furthest apart, whose days differ at any time.
  for (const std::chrono::minutes offset : {std::chrono::minutes(-12 * 60), std::chrono::minutes(14 * 60)}) {
    // The two clocks are 26 hours apart. Before noon UTC the first is still on the day before, and
    // from 10:00 UTC the second is on the day after, so at any time at least one turn would fail
    // if visits were counted by UTC days.
    SCOPED_TRACE(FormatZoneOffset(offset));
    // A database of its own for each turn, so that the single visit expected below is the one made
    // in this turn.
    TempDirectory directory;
    const RelayConfig config = TestConfig(directory);
    const auto store = OpenCachedLinks(*OpenEngine(config, EngineAccess::Create), config);
    // The same offset goes to the counting here and to the routes below. One decides the day a
    // visit is written to, the other the days that are read back, and they have to agree.
    VisitCounting visits(OpenEngine(config, EngineAccess::Create)->OpenVisits(), true, std::chrono::seconds(1), offset);
    RelayService service(*store, MakeBackends(config, *store), config.OwnHosts(), {}, &visits);
    RelayRoutes routes(service, nullptr, {}, offset);
    const std::string path =
        PathOf(ServeRequest(routes, {"POST", "/url.php", "/url.php", Form, "url=x.com/z&type=t.cn", "127.0.0.1", ""}).body);
    // Taken before the visit and again after the answer, because midnight on that clock may pass
    // in between.
    const auto before = DayAtOffset(std::chrono::system_clock::now(), offset);
    EXPECT_EQ(ServeRequest(routes, {"GET", path, path, "", "", "127.0.0.1", ""}).status, 301);
    const std::string api = "/api/links" + path;
    const HttpAnswer json = ServeRequest(routes, {"GET", api, api, "", "", "127.0.0.1", ""});
    const auto after = DayAtOffset(std::chrono::system_clock::now(), offset);
    // The JSON's last day is today on that clock, and holds the visit.
    const std::string lastDay = "{\"day\":\"" + FormatDay(after) + "\",\"visits\":1}]";
    const std::string lastDayBefore = "{\"day\":\"" + FormatDay(before) + "\",\"visits\":1}]";
    // Either day will do; the two differ only if the test ran across midnight.
    EXPECT_TRUE(json.body.find(lastDay) != std::string::npos || json.body.find(lastDayBefore) != std::string::npos)
        << json.body;
  }
}

TEST_F(RoutesTest, WhatNeedsNoStoreIsAnsweredAtOnce) {
  const auto request = [](const std::string& method, const std::string& target) {
    return RelayRequest{method, target, PathOfTarget(target), "", "", "127.0.0.1", ""};
  };
  // This and the 405 below follow from the path and the method alone, so there is no lookup to
  // wait for.
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/no/such/page"))->status, 404);
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/url.php"))->status, 405);
  // No answer here is not a refusal: it says that the request has to go on to a worker.
  EXPECT_EQ(AnswerAtOnce(routes_, request("POST", "/url.php")), std::nullopt);
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/healthz")), std::nullopt);

  // A link minted here is the likeliest to be opened next: known at once.
  const std::string minted = PathOf(Answer("POST", "/url.php", "url=x.com/once&type=t.cn").body);
  // The link was never opened before this, so the cache can know it only from the minting itself.
  const auto fresh = AnswerAtOnce(routes_, request("GET", minted));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(HeaderOf(*fresh, "Location"), "http://x.com/once");

  // One minted by another relay on the same store is looked up once; then
  // it is known.
  SqliteLinkStore otherRelay(config_.databasePath, SyncMode::Normal);
  ASSERT_EQ(otherRelay.Insert({"Other01", "t.cn", "http://x.com/other"}).outcome, InsertResult::Outcome::Inserted);
  // The first of three steps: the quick pass misses, the full one finds the link in the store and
  // remembers it, and the quick one after that succeeds.
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/Other01")), std::nullopt);
  EXPECT_EQ(Answer("GET", "/Other01").status, 301);
  // Asked with another method and a query on purpose: the cache is asked by the code alone, so the
  // same entry answers.
  const auto known = AnswerAtOnce(routes_, request("HEAD", "/Other01?x=1"));
  ASSERT_TRUE(known);
  EXPECT_EQ(known->status, 301);
  EXPECT_EQ(HeaderOf(*known, "Location"), "http://x.com/other");

  // An unknown code is not remembered: another relay may mint it.
  EXPECT_EQ(Answer("GET", "/Nope123").status, 404);
  // If the 404 just before had been remembered, there would be an answer here, and the link
  // inserted next would stay hidden behind it.
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/Nope123")), std::nullopt);
  ASSERT_EQ(otherRelay.Insert({"Nope123", "t.cn", "http://x.com/later"}).outcome, InsertResult::Outcome::Inserted);
  EXPECT_EQ(HeaderOf(Answer("GET", "/Nope123"), "Location"), "http://x.com/later");

  // A remembered code's page and JSON are not taken for its redirect;
  // the static files need nothing but memory.
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", minted + "+")), std::nullopt);
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/api/links" + minted)), std::nullopt);
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/")), std::nullopt);
  EXPECT_EQ(AnswerAtOnce(routes_, request("GET", "/static/pages.css"))->status, 200);
}

TEST_F(RoutesTest, EveryGetOfALinkCountsAVisitWhereverItIsAnswered) {
  const std::string link = PathOf(Answer("POST", "/url.php", "url=x.com/counted&type=t.cn").body);
  const std::string code = link.substr(1);
  // Reads the total through service_. The second service below counts into the same visits_, so
  // the visits of both show up here.
  const auto visits = [&] {
    return service_.Figures(code, UtcDay(std::chrono::system_clock::now())).value().visits.total;
  };
  const RelayRequest get{"GET", link, PathOfTarget(link), "", "", "127.0.0.1", ""};
  const auto atOnce = AnswerAtOnce(routes_, get);  // from the cache, on the I/O thread
  ASSERT_TRUE(atOnce);
  // The quick pass counts by itself; no worker has seen this request. The visit also shows in the
  // figures at once.
  EXPECT_EQ(visits(), 1);
  // A browser that kept the redirect would not come back to be counted.
  EXPECT_EQ(HeaderOf(*atOnce, "Cache-Control"), "no-store");

  // Through the store, as a relay with the cache off or another relay's
  // code is answered.
  RelayConfig uncached = config_;
  // No entries means no cache, so every redirect of this relay goes to the store.
  uncached.cacheEntries = 0;
  const auto store = OpenCachedLinks(*OpenEngine(uncached, EngineAccess::Create), uncached);
  // Given the visits_ of the fixture, so both relays add to one total.
  RelayService service(*store, MakeBackends(uncached, *store), uncached.OwnHosts(), {}, &visits_);
  RelayRoutes routes(service, nullptr);
  // A quick pass that comes to nothing must not count, or the request would be counted again when
  // a worker answers it.
  EXPECT_EQ(AnswerAtOnce(routes, get), std::nullopt);
  EXPECT_EQ(ServeRequest(routes, get).status, 301);
  // From 1 to 2: the full request adds a single visit, although the quick pass had already tried
  // the same link.
  EXPECT_EQ(visits(), 2);

  // Not a HEAD, not the link's page or JSON, not an unknown code.
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"HEAD", link}, {"GET", link + "+"}, {"GET", "/api/links" + link}, {"GET", "/Nope999"}}) {
    SCOPED_TRACE(method + " " + target);
    const RelayRequest other{method, target, PathOfTarget(target), "", "", "127.0.0.1", ""};
    // Sent to both relays, the one without a cache and the one with it, since a redirect is
    // counted on either way.
    ServeRequest(routes, other);
    ServeRequest(routes_, other);
  }
  // Eight requests, four targets on two relays, and the total has not moved.
  EXPECT_EQ(visits(), 2);
  // An unknown code has no figures at all: it is refused with 404 and not reported as zero visits,
  // so the GETs above left no trace of it.
  EXPECT_EQ(service_.Figures("Nope999", UtcDay(std::chrono::system_clock::now())).refusal().status, 404);

  // With counting off, a redirect is cacheable: no visit is lost to a
  // browser that keeps it.
  VisitCounting notCounting(OpenEngine(config_, EngineAccess::Create)->OpenVisits(), false);
  RelayService quiet(*store_, MakeBackends(config_, *store_), config_.OwnHosts(), {}, &notCounting);
  RelayRoutes quietRoutes(quiet, nullptr);
  const HttpAnswer uncounted = ServeRequest(quietRoutes, get);
  EXPECT_EQ(uncounted.status, 301);
  // Empty means that the header is not sent, as opposed to the no-store of the counted redirect
  // above.
  EXPECT_EQ(HeaderOf(uncounted, "Cache-Control"), "");
  EXPECT_EQ(visits(), 2);
}

TEST_F(RoutesTest, HealthShowsTheServicesThenTheServersFiguresAfterOk) {
  const HttpAnswer answer = Answer("GET", "/healthz");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, "text/plain");
  // The database is new, so it holds 0 links. The last line is the one the fixture's function
  // returns; it follows the lines of the service, and ok stands first.
  EXPECT_EQ(answer.body, "ok\nlinks: 0/50000000\nstorage: writable\nconnections: 3/10");
}

// The type is compared without regard to case, and a parameter such as charset does not matter. A
// path or method that takes no form is left to its own 404 or 405.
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
      {"POST", "/", "application/json", true},
      {"POST", "/", "application/x-www-form-urlencoded", false},
      {"POST", "/api/batch", Form, true},
      {"POST", "/api/batch", "", true},
      {"POST", "/api/batch", "Application/JSON; charset=utf-8", false},
      {"POST", "/report", "application/json", true},
      {"POST", "/report", Form, false},
      {"POST", "/api/report", Form, true},
      {"POST", "/api/report", "application/json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.contentType);
    // The body is empty because Match is meant to run when only the head has arrived.
    const RelayRequest head{c.method, c.target, PathOfTarget(c.target), c.contentType, "", "127.0.0.1", ""};
    // A const reference to a member of a returned temporary keeps the whole temporary alive to the
    // end of the scope, so the refusal can be read further down.
    const auto& refusal = routes_.Match(head).refusal;
    // Asserted, because the lines below read the refusal, which has to be there.
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, 415);
    // Only this path answers with the program's line. The other routes say the same in a form of
    // their own, so their text is not compared.
    if (c.target.ends_with("url.php")) {
      EXPECT_EQ(refusal->body, message::NotForm);
    }
    // Answering before the body is read leaves its bytes on the way; on a kept connection they
    // would be taken for the next request.
    EXPECT_TRUE(refusal->closeConnection);
  }
}

TEST_F(RoutesTest, OnlyABatchTakesALargeBodyAndEachRouteRefusesALargerOneInItsOwnForm) {
  const struct {
    std::string method;
    std::string target;
    size_t limit;
    std::string contentType;  // of the 413
  } cases[] = {
      {"POST", "/url.php", 8192, "text/plain; charset=GBK"},
      {"POST", "/", 256 * 1024, "text/html; charset=utf-8"},
      {"POST", "/?x=1", 256 * 1024, "text/html; charset=utf-8"},
      {"POST", "/api/batch", 256 * 1024, "application/json"},
      {"GET", "/", 8192, "text/html; charset=utf-8"},
      {"PUT", "/api/batch", 8192, "application/json"},
      {"POST", "/Abc1234", 8192, "text/plain; charset=GBK"},
      {"POST", "/other", 8192, "text/plain; charset=GBK"},
      {"POST", "/report", 8192, "text/html; charset=utf-8"},
      {"POST", "/api/report", 8192, "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    // With no content type the post to /url.php has a 415 waiting in its match as well; the limit
    // and the 413 asked for below do not depend on it.
    const RelayRequest head{c.method, c.target, PathOfTarget(c.target), "", "", "127.0.0.1", ""};
    const RequestMatch match = routes_.Match(head);
    // The limit hangs on method and path together: POST / may bring 262144 bytes, GET / only 8192,
    // and a query changes nothing.
    EXPECT_EQ(match.bodyLimit, c.limit);
    // Takes the match made from the head, since at this point the body has been given up and there
    // is nothing more to read.
    const HttpAnswer refusal = routes_.BodyTooLarge(head, match);
    EXPECT_EQ(refusal.status, 413);
    EXPECT_EQ(refusal.contentType, c.contentType);
    EXPECT_TRUE(refusal.closeConnection);
    // The message names the limit (ASCII in GBK and in UTF-8 alike).
    EXPECT_NE(refusal.body.find(c.limit == 8192 ? "8192" : "256 KiB"), std::string::npos) << refusal.body;
  }
}

}  // namespace

namespace {

// A name never hides behind a path the relay answers itself: the first
// segment of every such path is a reserved word, in any case.
TEST(RouteNames, EveryPathTheRelayAnswersItselfStartsWithAReservedWord) {
  // Kept by hand: a new path that the relay answers itself is covered only once it is added here,
  // and its first segment has to be a reserved word too.
  const char* paths[] = {"/url.php",   "/healthz",          "/metrics",     "/api/batch",
                         "/api/report", "/api/links/Abc1234", "/report",      "/.well-known/security.txt",
                         "/static/pages.css", "/static/bulk.js", "/favicon.ico", "/robots.txt"};
  for (const std::string_view path : paths) {
    const Resource resource = RouteOf(path).resource;
    // If a path fell through to Link, a name of the same spelling could take its place; Unknown
    // would mean that the relay does not answer it at all.
    EXPECT_NE(resource, Resource::Link) << path;
    EXPECT_NE(resource, Resource::Unknown) << path;
    // For /api/batch the second slash is at 4, so three characters from 1 give api. /healthz has
    // no second slash; the length is then huge and substr cuts it at the end, giving healthz.
    const std::string_view first = path.substr(1, path.find('/', 1) - 1);
    EXPECT_TRUE(IsReservedName(first)) << first;
    std::string upper(first);
    // The cast to unsigned char is needed because toupper is undefined for a negative char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsReservedName(upper)) << upper;
  }
}

}  // namespace

namespace {

// The admin listener's paths are nothing on the public one, whatever code
// or name they might spell; a path that only starts with the same letters
// is a path like any other.
TEST(RouteNames, TheAdminPathsAreUnknownOnThePublicListener) {
  // The word has to be the whole first segment, alone or with a slash after it. What follows the
  // slash does not matter, whether or not such a page exists.
  for (const std::string_view path : {"/admin", "/admin/", "/admin/signin", "/admin/search", "/admin/a/b"}) {
    EXPECT_TRUE(IsAdminPath(path)) << path;
    // Without a rule of its own, /admin would be a path of one segment like any name and could be
    // taken for a link.
    EXPECT_EQ(RouteOf(path).resource, Resource::Unknown) << path;
  }
  // The comparison minds the case, so /Admin is not an admin path, and neither is one where the
  // word comes later, as in /x/admin.
  for (const std::string_view path : {"/adminx", "/Admin", "/administer", "/x/admin", "/"}) {
    EXPECT_FALSE(IsAdminPath(path)) << path;
  }
  // Letters after the word make it an ordinary name, so this one is looked up as a link.
  EXPECT_EQ(RouteOf("/administer").resource, Resource::Link);
  // The word is reserved as well, so no link can be given a name that the public routes would then
  // answer as unknown.
  EXPECT_TRUE(IsReservedName("admin"));
}

}  // namespace
