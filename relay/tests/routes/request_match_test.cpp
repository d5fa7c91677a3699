// A request is routed once: what the routes make of its head comes back to
// every later step, a redirect that the cache missed goes on from there on
// a worker, and what the access log and the metrics say of a request comes
// with its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/gbk_messages.h"
#include "handler_pass.h"
#include "header_lookup.h"
#include "memory_link_store.h"
#include "relay_fixture.h"
#include "routes/refusal_form.h"
#include "routes/relay_routes.h"
#include "service/local_backend.h"
#include "storage/cached_link_store.h"
#include "takedowns/takedowns.h"

namespace {

// The cache in front of the store, counting how the redirects ask it.
class CountingCache : public LinkStore {
 public:
  // The store moves into the cache here, so a test that wants to look at it later has to keep a
  // raw pointer taken before the move, as the fixture below does.
  explicit CountingCache(std::unique_ptr<LinkStore> store) : cached_(std::move(store), 100) {}

  std::optional<std::string> FindAddressByCode(const std::string& code) override {
    // Counted although the redirects are expected to stay away from this lookup: byCode still at 0
    // shows that no pass asked the cache and the store in one go.
    ++byCode;
    return cached_.FindAddressByCode(code);
  }
  std::optional<Target> FindTargetWithoutWaiting(const std::string& code) override {
    // Counts the questions, not the hits, so a miss adds one as well.
    ++withoutWaiting;
    return cached_.FindTargetWithoutWaiting(code);
  }
  std::optional<Target> FindTargetAfterMiss(const std::string& code) override {
    // Counted before the store answers, so a code that is nowhere counts like one that is found.
    ++afterMiss;
    return cached_.FindTargetAfterMiss(code);
  }
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override {
    // From here down the calls are passed on uncounted, since the tests reason only about the
    // lookups of a redirect.
    return cached_.FindCodeByTypeAndAddress(type, address);
  }
  InsertResult Insert(const StoredLink& link) override { return cached_.Insert(link); }
  std::vector<std::optional<std::string>> FindCodesByTypeAndAddresses(
      const std::string& type, const std::vector<std::string>& addresses) override {
    return cached_.FindCodesByTypeAndAddresses(type, addresses);
  }
  std::optional<LinkRecord> FindLink(const std::string& code) override { return cached_.FindLink(code); }
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override {
    return cached_.InsertBatch(links);
  }
  std::uint64_t CountLinks() override { return cached_.CountLinks(); }
  void ProbeWrite() override { cached_.ProbeWrite(); }

  // The counters run on for the whole test and are not reset between requests, so an expectation
  // holds either the running total or a difference from an earlier reading.
  int byCode = 0;          // the cache, then the store
  int withoutWaiting = 0;  // the cache alone
  int afterMiss = 0;       // the store alone

 private:
  CachedLinkStore cached_;
};

// Built over the same cache that the service reads through. Only t.cn has a backend, which makes
// any other type an unknown one for these tests.
BackendMap LocalBackends(LinkStore& store) {
  BackendMap backends;
  backends.emplace("t.cn", std::make_unique<LocalBackend>(store, "http://s.example/", 7));
  return backends;
}

// Stacks the routes on the service, the service on the counting cache and the cache on a store in
// memory. The counters of the cache show what a pass asked, and the lookups counted by the store
// show what got through to it.
class RequestMatchTest : public testing::Test {
 protected:
  RequestMatchTest() {
    auto memory = std::make_unique<MemoryLinkStore>();
    // Must come before the move two lines down, which leaves the local pointer null. The object
    // itself stays where it is, so store_ is good for as long as cache_ lives.
    store_ = memory.get();
    // Added to the store behind the cache's back, so the first redirect of this code is a sure
    // miss.
    store_->Add({"Other01", "t.cn", "http://x.com/other"});
    cache_ = std::make_unique<CountingCache>(std::move(memory));
    // No visits are counted here, as the fifth argument is null. The service gets the address of
    // takedowns_, so a block that a test sets later applies without building the service again.
    service_ = std::make_unique<RelayService>(*cache_, LocalBackends(*cache_), OwnHostSet{}, ServiceLimits{}, nullptr,
                                              RelayService::Clock::now, &takedowns_);
    // The address in the set is the one Get gives as the peer, so the forwarded client is believed
    // in these tests.
    routes_ = std::make_unique<RelayRoutes>(*service_, nullptr, std::set<std::string>{"127.0.0.1"});
  }

  // The two empty strings are the content type and the body. The request is filled by position, so
  // a new field in its middle would shift the ones after it.
  static RelayRequest Get(const std::string& target, const std::string& forwardedFor = "") {
    return {"GET", target, PathOfTarget(target), "", "", "127.0.0.1", forwardedFor};
  }

  // Not owned: the store belongs to the cache. The members below go in reverse order, routes,
  // service, cache, so that none outlives what it was built on.
  MemoryLinkStore* store_;
  Takedowns takedowns_;
  std::unique_ptr<CountingCache> cache_;
  std::unique_ptr<RelayService> service_;
  std::unique_ptr<RelayRoutes> routes_;
};

// Abc1234 is in no store, yet its paths are Handled: matching looks at the form of the head alone,
// and whether a link exists is settled later.
TEST_F(RequestMatchTest, TheHeadNamesTheRouteItsCodeAndWhetherTheMethodIsTaken) {
  using Outcome = RequestMatch::Outcome;
  const struct {
    std::string method;
    std::string target;
    Outcome outcome;
    std::string route;
    std::string argument;
  } cases[] = {
      {"POST", "/url.php", Outcome::Handled, "shorten", ""},
      {"GET", "/url.php", Outcome::MethodNotAllowed, "shorten", ""},
      {"GET", "/Abc1234", Outcome::Handled, "redirect", "Abc1234"},
      {"HEAD", "http://relay.example/Abc1234?from=qq", Outcome::Handled, "redirect", "Abc1234"},
      {"POST", "/Abc1234", Outcome::MethodNotAllowed, "redirect", "Abc1234"},
      {"GET", "/Abc1234+", Outcome::Handled, "info_page", "Abc1234"},
      {"GET", "/Abc1234.svg", Outcome::Handled, "qr_code", "Abc1234"},
      {"GET", "/api/links/Abc1234", Outcome::Handled, "link_api", "Abc1234"},
      {"GET", "/api/links/no.code", Outcome::NotFound, "unknown_api", ""},
      {"GET", "/no/such/page", Outcome::NotFound, "unknown", ""},
      {"POST", "/", Outcome::Handled, "bulk_page", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    // The form type goes with every case, so the posts to /url.php and / are not refused for their
    // content type and the check of the refusal below holds for all rows.
    const RequestMatch match =
        routes_->Match({c.method, c.target, PathOfTarget(c.target), FormType, "", "127.0.0.1", ""});
    EXPECT_EQ(match.outcome, c.outcome);
    EXPECT_EQ(match.note.route, c.route);
    // The argument is the bare code, without slash, query or ending: /Abc1234.svg and /Abc1234+
    // both give Abc1234. In /api/links/no.code the last part is no code, so the argument stays
    // empty.
    EXPECT_EQ(match.pathArgument, c.argument);
    // A wrong method or an unknown path is told by the outcome and leaves the refusal empty.
    EXPECT_FALSE(match.refusal);
  }
}

TEST_F(RequestMatchTest, ARedirectAfterAMissAsksTheCacheOnceAndThenOnlyTheStore) {
  // One match serves both passes, as it would for one request on its way from the I/O thread to a
  // worker.
  const RequestMatch match = routes_->Match(Get("/Other01"));
  EXPECT_EQ(routes_->AnswerWithoutWaiting(Get("/Other01"), match), std::nullopt) << "not in the cache yet";
  const HttpAnswer answer = routes_->Answer(Get("/Other01"), match);
  EXPECT_EQ(answer.status, 301);
  // Still 1 after the second pass: Answer went to the store without asking the cache again.
  EXPECT_EQ(cache_->withoutWaiting, 1);
  EXPECT_EQ(cache_->afterMiss, 1);
  EXPECT_EQ(cache_->byCode, 0);
  // Counted by the store itself, below the cache, so it also shows that the miss in the first pass
  // did not reach through to it.
  EXPECT_EQ(store_->addressLookups, 1);

  // Now remembered: answered at once, the store not asked again.
  EXPECT_EQ(ServeRequest(*routes_, Get("/Other01")).status, 301);
  // One more question to the cache, from 1 to 2, while the two counts of the store stay at 1.
  EXPECT_EQ(cache_->withoutWaiting, 2);
  EXPECT_EQ(cache_->afterMiss, 1);
  EXPECT_EQ(store_->addressLookups, 1);

  // A code that is nowhere: the cache once, the store once, then 404.
  EXPECT_EQ(ServeRequest(*routes_, Get("/Nope123")).status, 404);
  EXPECT_EQ(cache_->withoutWaiting, 3);
  EXPECT_EQ(cache_->afterMiss, 2);
  EXPECT_EQ(cache_->byCode, 0);
  EXPECT_EQ(store_->addressLookups, 2);
}

// A link that ends only at a time is served from the cache like a plain
// one, its time judged by the relay's clock on each redirect, before it
// and after it; one with a limit on its visits asks the store every time.
TEST_F(RequestMatchTest, ALinkThatEndsAtATimeIsServedFromTheCacheAndOneWithALimitNever) {
  // Whole seconds, to fit the time a link ends at. The minute added or taken below is far longer
  // than the test runs, so no link changes sides on the way.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::chrono::minutes minute(1);
  store_->Add({"Ahead01", "t.cn", "http://x.com/ahead", "", false, {now + minute, std::nullopt}});
  store_->Add({"Ended01", "t.cn", "http://x.com/ended", "", false, {now - minute, std::nullopt}});
  // The limit of 1000 is far above the few visits made here, so this link is uncached because it
  // has a limit, not because the limit is used up.
  store_->Add({"Limit01", "t.cn", "http://x.com/limit", "", false, {now + minute, 1000}});
  const struct {
    std::string code;
    int status;
    std::string location;
    bool cached;
  } cases[] = {
      {"Ahead01", 301, "http://x.com/ahead", true},
      {"Ended01", 410, "", true},
      {"Limit01", 301, "http://x.com/limit", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The counter runs on from one case to the next, so each case is measured from its own start.
    const int missesBefore = cache_->afterMiss;
    // The first visit misses for every link; it takes the later ones to tell a remembered link
    // from one that is asked for again.
    for (int visit = 0; visit < 3; ++visit) {
      SCOPED_TRACE(visit);
      const HttpAnswer answer = ServeRequest(*routes_, Get("/" + c.code));
      EXPECT_EQ(answer.status, c.status);
      EXPECT_EQ(FindHeader(answer.headers, "Location").value_or(""), c.location);
      EXPECT_EQ(FindHeader(answer.headers, "Cache-Control"), "no-store") << "a kept redirect would outlive the end";
    }
    // Three visits to Ahead01 cost one lookup in the store, three to Limit01 cost three. Ended01
    // also costs one: a link past its end is remembered like the others.
    EXPECT_EQ(cache_->afterMiss - missesBefore, c.cached ? 1 : 3);
    // Comes after the count, so that this extra pass cannot disturb it.
    const auto quick = routes_->AnswerWithoutWaiting(Get("/" + c.code), routes_->Match(Get("/" + c.code)));
    EXPECT_EQ(quick.has_value(), c.cached);
    if (quick) {
      EXPECT_EQ(quick->status, c.status);
    }
  }

  // A block takes effect on a remembered one at once, as on a plain link.
  takedowns_.SetBlocks({{"Ahead01", "phishing", "http://x.com/ahead"}});
  // The three visits above left this code in the cache with a 301, so a 410 now shows that a
  // remembered address does not get past the block.
  const HttpAnswer blocked = ServeRequest(*routes_, Get("/Ahead01"));
  EXPECT_EQ(blocked.status, 410);
  // The status alone would not do: Ended01 answered 410 as well, with no block at all.
  EXPECT_EQ(blocked.body, message::LinkBlocked);
}

TEST_F(RequestMatchTest, TheWorkerGoesOnFromWhereTheIoThreadStopped) {
  // The code's own block is looked at once, on the I/O thread: a block
  // that comes between the two passes is not looked for again (the next
  // request sees it); the host's listing is looked at once the address is
  // known.
  const RequestMatch match = routes_->Match(Get("/Other01"));
  // Asserted, because the rest means something only if the first pass really left the request to a
  // worker.
  ASSERT_EQ(routes_->AnswerWithoutWaiting(Get("/Other01"), match), std::nullopt);
  takedowns_.SetBlocks({{"Other01", "phishing", "http://x.com/other"}});
  EXPECT_EQ(routes_->Answer(Get("/Other01"), match).status, 301);
  // A new request is matched afresh and so meets the block that the one before it had already
  // passed.
  EXPECT_EQ(ServeRequest(*routes_, Get("/Other01")).status, 410);
  EXPECT_EQ(cache_->withoutWaiting, 1) << "the blocked code's cache entry is not even asked";
}

TEST_F(RequestMatchTest, TheNoteOfAnAnswerSaysItsRouteClientLinkTypeAndRefusal) {
  // The peer is the trusted proxy and the last field the client it names, which is the address
  // expected in every note below.
  const auto post = [](const std::string& body) {
    return RelayRequest{"POST", "/url.php", "/url.php", FormType, body, "127.0.0.1", "203.0.113.9"};
  };
  const struct {
    RelayRequest request;
    int status;
    std::string route;
    std::string linkType;
    std::string refusal;
  } cases[] = {
      {post("url=x.com/a&type=t.cn"), 200, "shorten", "t.cn", ""},
      {post("type=t.cn"), 400, "shorten", "t.cn", "bad_form"},                  // refused, still of its type
      {post("url=x.com/a&type=%3Cscript%3E"), 400, "shorten", "", "bad_form"},  // a user's text is not logged
      {post("url=x.com/a&type=t.cn&%zz"), 400, "shorten", "", "bad_form"},
      {Get("/Other01", "203.0.113.9"), 301, "redirect", "", ""},
      {Get("/no/such/page", "203.0.113.9"), 404, "unknown", "", "not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.method + " " + c.request.target + " " + c.request.body);
    const HttpAnswer answer = ServeRequest(*routes_, c.request);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.note.route, c.route);
    EXPECT_EQ(answer.note.client, "203.0.113.9") << "the client the trusted proxy names";
    // The type is noted only where it is one the relay knows. A form without a url keeps its t.cn,
    // while the bad escape %zz at the end costs the note its type although type=t.cn came before
    // it.
    EXPECT_EQ(answer.note.linkType, c.linkType);
    EXPECT_EQ(answer.note.refusal, c.refusal);
  }
}

// A browser gets the page only if everything fits: a link or an unknown path of one segment, GET
// or HEAD, an Accept that names HTML, and a 404 or a block. A 429, 503 or 405 stays a line. The
// API answers JSON and the pages HTML whatever Accept says.
TEST(RefusalForm, TheRouteAndWhatTheRequestTakesDecideTheLinePageOrJson) {
  const std::string Line = "text/plain; charset=GBK";
  const std::string Html = "text/html; charset=utf-8";
  const std::string Json = "application/json";
  const std::string Browser = "text/html,application/xhtml+xml,*/*;q=0.8";
  const LinkBlock block{"钓鱼网站"};
  const struct {
    Resource resource;
    std::string method;
    std::string path;
    std::string accept;
    Refusal refusal;
    bool blocked;
    std::string contentType;
  } cases[] = {
      {Resource::Unknown, "GET", "/Nope-1", Browser, {404, message::NotFound}, false, Html},
      {Resource::Unknown, "HEAD", "/Nope-1", Browser, {404, message::NotFound}, false, Html},
      {Resource::Unknown, "GET", "/Nope-1", "*/*", {404, message::NotFound}, false, Line},
      {Resource::Unknown, "GET", "/a/b", Browser, {404, message::NotFound}, false, Line},  // the page would lose its
                                                                                           // style
      {Resource::Unknown, "POST", "/Nope-1", Browser, {404, message::NotFound}, false, Line},
      {Resource::Link, "GET", "/Abc1234", Browser, {404, message::NotFound}, false, Html},
      {Resource::Link, "GET", "/Abc1234", Browser, {410, message::LinkBlocked}, true, Html},
      {Resource::Link, "GET", "/Abc1234", "", {410, message::LinkBlocked}, true, Line},
      {Resource::Link, "GET", "/Abc1234", Browser, {429, message::RateLimited, 1}, false, Line},
      {Resource::Link, "GET", "/Abc1234", Browser, {503, message::StorageUnavailable}, false, Line},
      {Resource::Link, "POST", "/Abc1234", Browser, {405, message::MethodNotAllowed}, false, Line},
      {Resource::Metrics, "GET", "/metrics", Browser, {404, message::NotFound}, false, Line},
      {Resource::Shorten, "POST", "/url.php", Browser, {400, message::MissingUrl}, false, Line},
      {Resource::UnknownApi, "GET", "/api/x", Browser, {404, message::NotFound}, false, Json},
      {Resource::Batch, "POST", "/api/batch", "", {429, message::RateLimited, 3}, false, Json},
      {Resource::InfoPage, "GET", "/Abc1234+", "", {404, message::NotFound}, false, Html},
      {Resource::BulkPage, "POST", "/", "", {413, message::BatchTooLarge}, false, Html},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " Accept: " + c.accept + " " + std::to_string(c.refusal.status));
    // The path stands in for the target too, as no case has a query. What the request accepts is
    // the last field.
    const RelayRequest request{c.method, c.path, c.path, "", "", "127.0.0.1", "", c.accept};
    const HttpAnswer answer = RefusalFor(c.resource, request, c.refusal, c.blocked ? &block : nullptr);
    EXPECT_EQ(answer.status, c.refusal.status);
    EXPECT_EQ(answer.contentType, c.contentType);
    // The note names a reason in every form, so the log can tell refusals apart even where the
    // body is a page.
    EXPECT_NE(answer.note.refusal, "");
    if (c.contentType == Line) {
      EXPECT_EQ(answer.body, c.refusal.message) << "the program's line, byte for byte";
    }
    if (c.blocked && c.contentType == Html) {
      EXPECT_NE(answer.body.find(block.reason), std::string::npos);
    }
    // Checked whatever the form: the line for a link carries a wait of 1, the JSON for a batch one
    // of 3. Cases that give no third value have no wait to tell.
    if (c.refusal.retryAfterSeconds > 0) {
      EXPECT_EQ(FindHeader(answer.headers, "Retry-After"), std::to_string(c.refusal.retryAfterSeconds));
    }
  }
}

}  // namespace
