// A store whose server is away answers differently from a store that is
// broken: the client is told to try again (503) rather than that the
// server failed (500), redirects the cache holds go on, /healthz says
// which it is, and all of it ends by itself once the server is back.
#include <gtest/gtest.h>

#include <map>

#include "backend_setup.h"
#include "relay_fixture.h"
#include "routes/relay_routes.h"
#include "storage/cached_link_store.h"
#include "text/gbk_messages.h"

namespace {

enum class State { Up, Away, Broken };

// Links in a map, failing as a server that went away or a disk that broke.
class SwitchableStore : public LinkStore {
 public:
  std::optional<std::string> FindAddressByCode(const std::string& code) override {
    Check();
    const auto found = links.find(code);
    return found == links.end() ? std::nullopt : std::optional(found->second.second);
  }
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override {
    Check();
    for (const auto& [code, link] : links) {
      if (link == std::pair(type, address)) return code;
    }
    return std::nullopt;
  }
  InsertResult Insert(const StoredLink& link) override {
    Check();
    if (links.contains(link.code)) return {InsertResult::Outcome::CodeTaken, ""};
    links[link.code] = {link.type, link.address};
    return {InsertResult::Outcome::Inserted, ""};
  }
  std::optional<LinkRecord> FindLink(const std::string& code) override {
    Check();
    const auto found = links.find(code);
    if (found == links.end()) return std::nullopt;
    return LinkRecord{code, found->second.first, found->second.second, {}};
  }
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& batch) override {
    Check();
    std::vector<InsertResult> results;
    for (const StoredLink& link : batch) results.push_back(Insert(link));
    return results;
  }
  std::uint64_t CountLinks() override {
    Check();
    return links.size();
  }
  void ProbeWrite() override { Check(); }

  State state = State::Up;
  std::map<std::string, std::pair<std::string, std::string>> links;

 private:
  void Check() const {
    if (state == State::Away) throw StorageUnreachable("cannot connect to postgresql://db.example/links: refused");
    if (state == State::Broken) throw StorageError("database or disk is full");
  }
};

class StoreUnreachableTest : public testing::Test {
 protected:
  StoreUnreachableTest() {
    auto switchable = std::make_unique<SwitchableStore>();
    store_ = switchable.get();
    cached_ = std::make_unique<CachedLinkStore>(std::move(switchable), 100);
    service_ = std::make_unique<RelayService>(*cached_, MakeBackends(config_, *cached_), config_.OwnHosts());
    routes_ = std::make_unique<RelayRoutes>(*service_, nullptr);
  }

  HttpAnswer Answer(const std::string& method, const std::string& target, const std::string& body = "") {
    const RelayRequest request{method, target, FormType, body, "127.0.0.1", ""};
    if (auto atOnce = routes_->AnswerWithoutWaiting(request)) return *atOnce;
    return routes_->Answer(request);
  }
  HttpAnswer Post(const std::string& address) { return Answer("POST", "/url.php", "url=" + address + "&type=t.cn"); }

  TempDirectory directory_;
  RelayConfig config_ = TestConfig(directory_);
  SwitchableStore* store_;
  std::unique_ptr<CachedLinkStore> cached_;
  std::unique_ptr<RelayService> service_;
  std::unique_ptr<RelayRoutes> routes_;
};

TEST_F(StoreUnreachableTest, TellsClientsToTryAgainWhileTheServerIsAwayAndServesTheCache) {
  const HttpAnswer minted = Post("http://cached.example/");
  ASSERT_EQ(minted.status, 200);
  const std::string cachedCode = PathOf(minted.body);
  store_->links["Uncach1"] = {"t.cn", "http://uncached.example/"};  // minted by another relay

  const struct {
    State state;
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string message;  // the first line of the body
  } cases[] = {
      {State::Away, "POST", "/url.php", "url=http://new.example/&type=t.cn", 503, message::StorageUnavailable},
      {State::Away, "POST", "/url.php", "url=http://cached.example/&type=t.cn", 503, message::StorageUnavailable},
      {State::Away, "GET", "/Uncach1", "", 503, message::StorageUnavailable},
      {State::Away, "GET", "/Unknown", "", 503, message::StorageUnavailable},
      {State::Away, "GET", cachedCode, "", 301, ""},
      {State::Away, "GET", "/healthz", "", 503, message::StorageUnavailable},
      // A broken store is the server's fault, as before.
      {State::Broken, "POST", "/url.php", "url=http://new.example/&type=t.cn", 500, message::StorageFailed},
      {State::Broken, "GET", "/Uncach1", "", 500, message::StorageFailed},
      {State::Broken, "GET", cachedCode, "", 301, ""},
      {State::Broken, "GET", "/healthz", "", 503, message::StorageFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + (c.state == State::Away ? " while away" : " while broken"));
    store_->state = c.state;
    // The health probe runs at most once a second: a store that changed
    // state since is judged by the requests that met it.
    const HttpAnswer answer = Answer(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body.substr(0, answer.body.find('\n')), c.message);
  }

  store_->state = State::Away;
  Answer("GET", "/Uncach1");
  const std::string health = Answer("GET", "/healthz").body;
  EXPECT_NE(health.find("\nstorage: unreachable"), std::string::npos) << health;

  // Back: new links, lookups and health without anything restarted; the
  // links that were refused meanwhile were not written.
  store_->state = State::Up;
  ASSERT_EQ(store_->links.size(), 2u);
  EXPECT_EQ(Post("http://new.example/").status, 200);
  EXPECT_EQ(Answer("GET", "/Uncach1").status, 301);
  const HttpAnswer healthy = Answer("GET", "/healthz");
  EXPECT_EQ(healthy.status, 200);
  EXPECT_NE(healthy.body.find("\nstorage: writable"), std::string::npos) << healthy.body;
}

}  // namespace
