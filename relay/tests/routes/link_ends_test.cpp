// Links that end, against the real binary on either engine: by time and
// by visits, through two relays sharing one database, exactly as many
// visits led as the limit allows, then 410 on both, the page and the JSON
// saying why; bad ends refused with their own messages; the operator's
// bound, and the program's exchange untouched by it unless asked.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "core/utc_time.h"
#include "form_encoding.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "store_engines.h"
#include "wait_until.h"

namespace {

namespace json = boost::json;
constexpr const char* JsonType = "application/json";
const std::string PublicBase = "http://127.0.0.1/";

// Gives the tests of one engine a database and as many relays on it as they start; two calls of
// Start in a test make two processes that share nothing but that database.
template <class Storage>
class LinkEndsTest : public EngineDatabaseTest<Storage> {
 protected:
  // The caller owns the process and keeps the pointer for as long as it needs the relay. `this->`
  // is needed because the base class depends on the template parameter.
  std::unique_ptr<RelayProcess> Start(std::vector<std::string> options = {}) {
    return LaunchRelay(this->Database(), options);
  }
};

using Engines = testing::Types<SqliteStorage, PostgresStorage>;
TYPED_TEST_SUITE(LinkEndsTest, Engines, EngineNames);

// Takes the batch by value so that a missing "type" can be filled in without touching the
// caller's. It fails with EXPECT, since ASSERT cannot be used where a value is returned; without
// an answer the caller gets an empty object, and its .at("links") then throws and ends the test.
json::object PostBatch(int port, json::object batch) {
  if (!batch.contains("type")) batch["type"] = "t.cn";
  HttpClient client(port);
  const auto reply = client.Post("/api/batch", json::serialize(batch), JsonType);
  EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
  return reply ? json::parse(reply->body).as_object() : json::object();
}

// The first line's entry of a batch of one.
json::object PostOne(int port, json::object line) {
  // Returned by value, so the entry outlives the temporary answer it is taken from.
  return PostBatch(port, {{"urls", json::array{std::move(line)}}}).at("links").at(0).as_object();
}

// Works only on a line that got a link: a refused one has "error" and no "short", and at() throws.
// Tests that may meet a refusal therefore assert contains("short") first.
std::string CodeOf(const json::object& entry) {
  return std::string(entry.at("short").as_string()).substr(PublicBase.size());
}

// What the relay tells about a link, ended or not: the answer is 200 in both cases. Only a link
// with an end has an "end" object, and asking takes no visit, so the tests may look between
// visits.
json::object LinkJson(int port, const std::string& code) {
  HttpClient client(port);
  const auto reply = client.Get("/api/links/" + code);
  EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
  return reply ? json::parse(reply->body).as_object() : json::object();
}

// A 410 of an ended link as a script and as a browser see it.
void ExpectEnded(int port, const std::string& code) {
  // The ASSERTs here leave this function alone, not the test that called it, so a caller's later
  // checks still run.
  HttpClient script(port);
  const auto line = script.Get("/" + code);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->status, 410);
  EXPECT_EQ(line->body, message::LinkExpired);
  // HTTP lets caches keep a 410 unless told otherwise, so the refusal has to forbid it just as the
  // redirects do.
  EXPECT_EQ(line->Header("Cache-Control"), "no-store");
  EXPECT_EQ(line->Header("Location"), "");
  HttpClient browser(port);
  // The Accept header is all that sets this request apart from the script's: it turns the one GBK
  // line into a UTF-8 page.
  browser.AddHeader("Accept: text/html,application/xhtml+xml,*/*;q=0.8");
  const auto page = browser.Get("/" + code);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 410);
  EXPECT_NE(page->body.find("该短链已过期"), std::string::npos);
  // The code with a "+" is the link's own page, which goes on answering after the end and says why
  // it came.
  EXPECT_NE(page->body.find("href=\"" + code + "+\""), std::string::npos);
  EXPECT_EQ(page->Header("Cache-Control"), "no-store");
}

TYPED_TEST(LinkEndsTest, VisitsEndTheLinkExactlyAcrossTwoRelays) {
  const auto one = this->Start();
  const auto two = this->Start();
  // Less than the 48 visits each relay gets, so relays counting on their own would lead 25 each,
  // 50 in all, and the test would see it.
  constexpr int MaxVisits = 25;
  const json::object made = PostOne(one->port(), {{"url", "http://limited.example/"}, {"max_visits", MaxVisits}});
  ASSERT_TRUE(made.contains("short")) << json::serialize(made);
  EXPECT_EQ(made.at("max_visits").as_int64(), MaxVisits);
  const std::string code = CodeOf(made);

  // A HEAD takes no visit, and says where the link leads.
  HttpClient look(two->port());
  // Asked of relay two though relay one made the link, so the link is already known through the
  // database.
  EXPECT_EQ(look.Head("/" + code)->status, 301);
  const json::object before = LinkJson(two->port(), code);
  // Had the HEAD been counted, this would be 1 and only 24 of the visits below could be led.
  EXPECT_EQ(before.at("end").at("visits_used").as_int64(), 0);
  EXPECT_FALSE(before.at("end").at("ended").as_bool());

  // Both relays redirect at once, many more visits than the limit.
  std::atomic<int> led{0}, ended{0}, other{0};
  std::vector<std::thread> visitors;
  for (const int port : {one->port(), two->port()}) {
    for (int t = 0; t < 4; ++t) {
      // The port is captured by value because the loop variable changes while the threads run; the
      // code and the counters are captured by reference and outlive the threads, which are joined
      // below.
      visitors.emplace_back([&, port] {
        HttpClient client(port);
        for (int i = 0; i < 12; ++i) {
          const auto reply = client.Get("/" + code);
          // A 301 may be kept by a browser, whose later visits would then pass the relay
          // uncounted; a redirect without "no-store" therefore counts as wrong here.
          if (reply && reply->status == 301 && reply->Header("Location") == "http://limited.example/" &&
              reply->Header("Cache-Control") == "no-store") {
            ++led;
          } else if (reply && reply->status == 410) {
            ++ended;
          } else {
            ++other;
          }
        }
      });
    }
  }
  // The counters are final only once every visitor has finished.
  for (std::thread& visitor : visitors) visitor.join();
  EXPECT_EQ(led.load(), MaxVisits);
  // Two relays, four threads each, twelve visits a thread make 96; 25 are led and the other 71
  // must be refused.
  EXPECT_EQ(ended.load(), 2 * 4 * 12 - MaxVisits);
  EXPECT_EQ(other.load(), 0);

  // Visit N+1 on either relay: gone, for scripts and browsers, and a HEAD too.
  for (const int port : {one->port(), two->port()}) {
    SCOPED_TRACE(port);
    ExpectEnded(port, code);
    HttpClient head(port);
    EXPECT_EQ(head.Head("/" + code)->status, 410);
    const json::object after = LinkJson(port, code);
    const json::object& end = after.at("end").as_object();
    EXPECT_EQ(end.at("max_visits").as_int64(), MaxVisits);
    // Stays at 25 after 71 refused visits and those of ExpectEnded: a refused visit is not
    // counted.
    EXPECT_EQ(end.at("visits_used").as_int64(), MaxVisits);
    EXPECT_TRUE(end.at("ended").as_bool());
    EXPECT_EQ(end.at("why").as_string(), "max_visits");
    // The test cannot know the moment the last visit was taken, so it only asks for a time that
    // can be read.
    EXPECT_TRUE(ParseIsoTime(end.at("ended_at").as_string())) << json::serialize(end);
    EXPECT_FALSE(end.contains("expires"));
    HttpClient client(port);
    const auto page = client.Get("/" + code + "+");
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_NE(page->body.find("data-ended=\"max_visits\""), std::string::npos);
    EXPECT_NE(page->body.find("25 次访问已用完"), std::string::npos);
  }
}

// How many redirects `port`'s relay answered from its cache, as /metrics says.
long RedirectsFromCache(int port) {
  // Gives -1 when the metrics cannot be had, and 0 when the relay has no such line.
  HttpClient client(port);
  const auto reply = client.Get("/metrics");
  if (!reply || reply->status != 200) return -1;
  // The newline in front ties the match to the start of a line, and the blank at the end puts the
  // number right behind it; stol then stops at the first character that is no digit.
  const std::string name = "\ntessaro_relay_redirects_total{source=\"cache\"} ";
  const size_t at = reply->body.find(name);
  return at == std::string::npos ? 0 : std::stol(reply->body.substr(at + name.size()));
}

// A link with a time alone is served from each relay's cache before it,
// and answers 410 on both after it; one with a limit too asks the database.
TYPED_TEST(LinkEndsTest, TimeEndsTheLinkOnBothRelays) {
  const auto one = this->Start();
  const auto two = this->Start();
  // Three seconds ahead, to the second: at least two whole seconds to visit them.
  const auto at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::seconds(3);
  // The limit of 1000 is never reached here: it is there to make the link count its visits, while
  // the time is what must end it.
  const json::object made =
      PostOne(one->port(), {{"url", "http://timed.example/"}, {"expires", FormatIsoTime(at)}, {"max_visits", 1000}});
  ASSERT_TRUE(made.contains("short")) << json::serialize(made);
  EXPECT_EQ(made.at("expires").as_string(), FormatIsoTime(at));
  const std::string code = CodeOf(made);
  const json::object timeAlone =
      PostOne(one->port(), {{"url", "http://time-alone.example/"}, {"expires", FormatIsoTime(at)}});
  ASSERT_TRUE(timeAlone.contains("short")) << json::serialize(timeAlone);
  EXPECT_FALSE(timeAlone.contains("max_visits"));
  const std::string alone = CodeOf(timeAlone);
  HttpClient client(two->port());
  const auto early = client.Get("/" + code);
  // The clock is read after the answer, so a time still before the end proves that the relay
  // answered before it too. On a slow machine these checks are skipped, as the link may rightly be
  // gone.
  if (std::chrono::system_clock::now() < at) {
    EXPECT_EQ(early->status, 301);
    const json::object before = LinkJson(one->port(), code);
    EXPECT_EQ(before.at("end").at("expires").as_string(), FormatIsoTime(at));
    EXPECT_FALSE(before.at("end").at("ended").as_bool());
    const auto page = client.Get("/" + code + "+");
    EXPECT_NE(page->body.find("id=\"expires\""), std::string::npos);
    // The one visit is the GET above; neither the JSON nor the link's page has taken another.
    EXPECT_NE(page->body.find("1000 次，已用 1 次"), std::string::npos);
  }
  // Twice on each relay: relay one remembered it when it made it, relay
  // two after its first redirect; none of them is kept by the browser.
  const long cachedBefore[] = {RedirectsFromCache(one->port()), RedirectsFromCache(two->port())};
  bool visitedInTime = true;
  for (const int port : {one->port(), two->port()}) {
    HttpClient visitor(port);
    for (int i = 0; i < 2; ++i) {
      const auto reply = visitor.Get("/" + alone);
      // Once false it stays false, and no later answer is checked against a link that may have
      // ended.
      visitedInTime = visitedInTime && std::chrono::system_clock::now() < at;
      ASSERT_TRUE(reply);
      if (!visitedInTime) break;
      EXPECT_EQ(reply->status, 301);
      EXPECT_EQ(reply->Header("Location"), "http://time-alone.example/");
      EXPECT_EQ(reply->Header("Cache-Control"), "no-store");
    }
  }
  if (visitedInTime) {
    // Both visits to relay one come from its cache. On relay two the first has to fetch the link
    // from the database, and only the second is a hit.
    EXPECT_EQ(RedirectsFromCache(one->port()) - cachedBefore[0], 2);
    EXPECT_EQ(RedirectsFromCache(two->port()) - cachedBefore[1], 1);
  }
  // Fails a run that came too late, which would otherwise pass with the checks above left out.
  EXPECT_TRUE(visitedInTime) << "the machine was too slow to visit before the end";
  // Each poll before the end takes a visit: 15 seconds at one every 100 ms make about 150, far
  // below 1000, so the limit cannot end the link in the time's place.
  EXPECT_TRUE(WaitUntil([&] { return client.Get("/" + code)->status == 410; }, std::chrono::seconds(15),
                        std::chrono::milliseconds(100)));
  // Only the first link was waited for, but both end at the same second.
  for (const std::string& ended : {code, alone}) {
    for (const int port : {one->port(), two->port()}) {
      SCOPED_TRACE(ended + " on " + std::to_string(port));
      ExpectEnded(port, ended);
      // A copy, since the answer it comes from is a temporary; a reference would dangle.
      const json::object end = LinkJson(port, ended).at("end").as_object();
      EXPECT_TRUE(end.at("ended").as_bool());
      EXPECT_EQ(end.at("why").as_string(), "expired");
      // The end is the time that was set, not the moment a visitor first met it.
      EXPECT_EQ(end.at("ended_at").as_string(), FormatIsoTime(at));
      HttpClient pages(port);
      EXPECT_NE(pages.Get("/" + ended + "+")->body.find("data-ended=\"expired\""), std::string::npos);
    }
  }
}

// Four links for one address: a plain one, and one for each line of a batch whose lines all end.
TYPED_TEST(LinkEndsTest, ALinkWithAnEndIsNoRepeatAndAPlainPostKeepsItsPlainLink) {
  const auto relay = this->Start();
  const int port = relay->port();
  HttpClient client(port);
  const auto plain = client.Post("/url.php", "url=http://shared.example/&type=t.cn", FormType);
  ASSERT_EQ(plain->status, 200);
  // The batch's limit of 3 goes for all three lines; the last adds a time of its own, given as a
  // number of days.
  const json::object batch = PostBatch(
      port, {{"max_visits", 3},
             {"urls", json::array{"http://shared.example/", "http://shared.example/",
                                  json::object{{"url", "http://shared.example/"}, {"expires", 7}}}}});
  const json::array& links = batch.at("links").as_array();
  std::vector<std::string> codes;
  for (const json::value& line : links) codes.push_back(CodeOf(line.as_object()));
  EXPECT_NE(codes[0], codes[1]) << "each line with an end has a link of its own";
  EXPECT_NE(codes[1], codes[2]);
  for (const std::string& code : codes) EXPECT_NE(PublicBase + code, plain->body);
  // The line's own end stands over the batch's where it gives one.
  EXPECT_EQ(links[2].at("max_visits").as_int64(), 3);
  const auto expires = ParseIsoTime(links[2].at("expires").as_string());
  ASSERT_TRUE(expires);
  // Seven days are 604800 seconds; the minute allowed covers the exchange and the rounding of the
  // time to whole seconds.
  EXPECT_NEAR(std::chrono::duration<double>(*expires - std::chrono::system_clock::now()).count(), 7 * 86400.0, 60);
  // One line's own time does not spread to the others of its batch.
  EXPECT_FALSE(links[0].as_object().contains("expires"));
  // The plain link is still every plain post's.
  EXPECT_EQ(client.Post("/url.php", "url=http://shared.example/&type=t.cn", FormType)->body, plain->body);
  // A batch without an end finds the plain link as well, although newer links to the address exist
  // by now.
  EXPECT_EQ(PostBatch(port, {{"urls", json::array{"http://shared.example/"}}}).at("links").at(0).at("short").as_string(),
            plain->body);
  EXPECT_FALSE(LinkJson(port, plain->body.substr(PublicBase.size())).contains("end"));

  // The page's fields end every line of its post.
  const auto page = client.Post("/", "type=t.cn&expires=2&max_visits=5&urls=" + PercentEncoded("shared.example\n"),
                                FormType);
  ASSERT_TRUE(page && page->status == 200);
  EXPECT_EQ(page->body.find(plain->body), std::string::npos) << "the page's line got a link of its own";
  EXPECT_NE(page->body.find("value=\"2\""), std::string::npos) << "the fields are shown again";
}

// A bad "expires" or "max_visits" of a line, each refused with its own message.
struct EndCase {
  const char* name;
  json::object line;  // beside the url
  // Null stands for ExpiresBeyondLimit(30), which is made with the operator's number when the test
  // runs and is no constant to point to.
  const char* refused;
};

TYPED_TEST(LinkEndsTest, BadEndsAreRefusedWithTheirOwnMessages) {
  // With a bound of 30 days, the case of 31 is refused for the bound alone.
  const auto relay = this->Start({"--max-lifetime", "30"});
  const int port = relay->port();
  const std::vector<EndCase> cases = {
      {"a word", {{"expires", "tomorrow"}}, message::ExpiresMalformed},
      {"no days", {{"expires", 0}}, message::ExpiresMalformed},
      {"negative days", {{"expires", -1}}, message::ExpiresMalformed},
      {"true", {{"expires", true}}, message::ExpiresMalformed},
      {"a time past", {{"expires", "2020-01-01T00:00:00Z"}}, message::ExpiresPast},
      {"past the bound", {{"expires", 31}}, nullptr},
      {"no visits", {{"max_visits", 0}}, message::MaxVisitsMalformed},
      {"too many visits", {{"max_visits", 1000001}}, message::MaxVisitsMalformed},
      {"a fraction of a visit", {{"max_visits", 1.5}}, message::MaxVisitsMalformed},
      {"visits as text", {{"max_visits", "10"}}, message::MaxVisitsMalformed},
  };
  // A good line goes first, to show that the bad ones do not stop it; it moves every case by one,
  // so case i is answered in links[i + 1].
  json::array urls{"http://fine.example/"};
  for (size_t i = 0; i < cases.size(); ++i) {
    json::object line = cases[i].line;
    line["url"] = "http://bad-end.example/" + std::to_string(i);
    urls.push_back(std::move(line));
  }
  const json::array links = PostBatch(port, {{"urls", urls}}).at("links").as_array();
  EXPECT_TRUE(links[0].as_object().contains("short")) << "the other lines go on";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The messages are kept in GBK while JSON is UTF-8, so they are converted before they are
    // compared.
    const std::string wanted = Utf8FromGbk(cases[i].refused ? cases[i].refused : message::ExpiresBeyondLimit(30));
    EXPECT_EQ(links[i + 1].at("error").as_string(), wanted);
  }
  // The batch's own, refused whole; the page's field, the whole post.
  HttpClient client(port);
  // A bad end of a single line is reported inside a 200 answer; one of the batch itself concerns
  // every line and makes the whole answer a 400.
  const auto whole = client.Post("/api/batch", R"({"type":"t.cn","max_visits":0,"urls":["a.example"]})", JsonType);
  EXPECT_EQ(whole->status, 400);
  EXPECT_EQ(json::parse(whole->body).at("error").as_string(), Utf8FromGbk(message::MaxVisitsMalformed));
  const auto page = client.Post("/", "type=t.cn&expires=soon&urls=a.example", FormType);
  EXPECT_EQ(page->status, 400);
  EXPECT_NE(page->body.find(Utf8FromGbk(message::ExpiresMalformed)), std::string::npos);
  // The refused page keeps what was typed, so that it can be corrected.
  EXPECT_NE(page->body.find("value=\"soon\""), std::string::npos);
}

TYPED_TEST(LinkEndsTest, TheOperatorsBoundEndsThePagesLinksAndTheProgramsOnlyWhenAsked) {
  const auto relay = this->Start({"--max-lifetime", "10"});
  HttpClient client(relay->port());
  // The line asks for no end and gets the operator's: ten days, 864000 seconds from now.
  const json::object bound = PostOne(relay->port(), {{"url", "http://bound.example/"}});
  const auto expires = ParseIsoTime(bound.at("expires").as_string());
  ASSERT_TRUE(expires) << json::serialize(bound);
  EXPECT_NEAR(std::chrono::duration<double>(*expires - std::chrono::system_clock::now()).count(), 10 * 86400.0, 60);
  EXPECT_NE(client.Get("/")->body.find("id=\"max-lifetime\">10<"), std::string::npos);
  // The program's links stay as they were: no end, one link per address.
  const auto program = client.Post("/url.php", "url=http://program.example/&type=t.cn", FormType);
  EXPECT_EQ(client.Post("/url.php", "url=http://program.example/&type=t.cn", FormType)->body, program->body);
  EXPECT_FALSE(LinkJson(relay->port(), program->body.substr(PublicBase.size())).contains("end"));

  // A second relay on the same database, whose bound covers the program too. It is asked for
  // another address, "/b", one the first relay has made no plain link for.
  const auto bindsProgram = this->Start({"--max-lifetime", "10", "--max-lifetime-program", "yes"});
  HttpClient other(bindsProgram->port());
  const auto first = other.Post("/url.php", "url=http://program.example/b&type=t.cn", FormType);
  const auto second = other.Post("/url.php", "url=http://program.example/b&type=t.cn", FormType);
  ASSERT_EQ(first->status, 200);
  // Two posts of one address give two links here, where the relay above gave the same one twice.
  EXPECT_NE(first->body, second->body) << "a link that ends is no repeat";
  const json::object end = LinkJson(bindsProgram->port(), first->body.substr(PublicBase.size())).at("end").as_object();
  EXPECT_FALSE(end.at("ended").as_bool());
  EXPECT_TRUE(end.contains("expires"));
}

}  // namespace
