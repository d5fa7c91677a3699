// Who the client is behind a reverse proxy: X-Forwarded-For is believed
// of the proxies named trusted and of nobody else, so that no client can
// pick the address it is counted by.
#include <gtest/gtest.h>

#include "addresses/client_key.h"
#include "addresses/forwarded_client.h"
#include "core/gbk_messages.h"
#include "handler_pass.h"
#include "relay_fixture.h"
#include "routes/relay_routes.h"
#include "wiring/backend_setup.h"
#include "wiring/engine_setup.h"

namespace {

// The client that an unreadable entry stands for: the entry's digest, the
// same whatever proxy passed it on.
std::string UnreadableAs(const std::string& entry) { return ForwardedClient("127.0.0.1", entry, {"127.0.0.1"}); }

TEST(ForwardedClient, AnUnreadableEntryIsADigestOfFixedSize) {
  const std::string entries[] = {"127.1", "unknown", "[::1]:443", "0177.0.0.1", "0.0.0.0", "::",
                                 std::string(8000, 'x'), std::string(7999, 'x') + "y"};
  std::set<std::string> clients;
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry.substr(0, 20));
    const std::string client = ForwardedClient("10.0.0.2", "203.0.113.9, " + entry, {"10.0.0.2"});
    ASSERT_TRUE(client.starts_with("unreadable-")) << client;
    EXPECT_FALSE(IsLoopbackClient(client));
    const std::string digest = client.substr(std::string("unreadable-").size());
    EXPECT_EQ(digest.size(), 16u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    EXPECT_EQ(client, UnreadableAs(entry));
    clients.insert(client);
  }
  EXPECT_EQ(clients.size(), std::size(entries)) << "each entry is a client of its own";
}

TEST(ForwardedClient, BelievesTheHeaderOfTrustedProxiesOnly) {
  const std::set<std::string> trusted = {"127.0.0.1", "10.0.0.2", "2001:db8::7"};
  const struct {
    const char* peer;
    const char* forwardedFor;
    std::string client;
  } cases[] = {
      // From a client itself: the header is whatever it chose, and ignored.
      {"203.0.113.9", "127.0.0.1", "203.0.113.9"},
      {"203.0.113.9", "", "203.0.113.9"},
      {"::ffff:203.0.113.9", "198.51.100.1", "203.0.113.9"},
      // From a trusted proxy: the address it was connected from.
      {"127.0.0.1", "203.0.113.9", "203.0.113.9"},
      {"::ffff:127.0.0.1", "203.0.113.9", "203.0.113.9"},
      {"2001:db8::7", "2001:DB8:0:0::99", "2001:db8::99"},
      {"127.0.0.1", " 203.0.113.9 ", "203.0.113.9"},
      {"127.0.0.1", "::ffff:203.0.113.9", "203.0.113.9"},
      // A proxy that appends: what the client wrote stands left of what the
      // proxy saw, and only the right-most untrusted address counts.
      {"127.0.0.1", "127.0.0.1, 203.0.113.9", "203.0.113.9"},
      {"127.0.0.1", "198.51.100.1,203.0.113.9", "203.0.113.9"},
      // A chain of trusted proxies is walked through.
      {"127.0.0.1", "198.51.100.1, 203.0.113.9, 10.0.0.2", "203.0.113.9"},
      {"127.0.0.1", "203.0.113.9,,10.0.0.2,", "203.0.113.9"},
      // Nothing but proxies: the one farthest away; no header: the peer.
      {"127.0.0.1", "10.0.0.2, 127.0.0.1", "10.0.0.2"},
      {"127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", " , ", "127.0.0.1"},
      // Unreadable entries are a client of their own, never this machine.
      {"127.0.0.1", "127.1", UnreadableAs("127.1")},
      {"127.0.0.1", "203.0.113.9, unknown", UnreadableAs("unknown")},
      {"127.0.0.1", "[::1]:443", UnreadableAs("[::1]:443")},
      {"127.0.0.1", "0177.0.0.1", UnreadableAs("0177.0.0.1")},
      // The unspecified addresses name this machine, yet no peer has them.
      {"127.0.0.1", "0.0.0.0", UnreadableAs("0.0.0.0")},
      {"127.0.0.1", "203.0.113.9, ::", UnreadableAs("::")},
      {"127.0.0.1", "0:0::0", UnreadableAs("0:0::0")},
      {"127.0.0.1", "::ffff:0.0.0.0", UnreadableAs("::ffff:0.0.0.0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.peer) + " with X-Forwarded-For: " + c.forwardedFor);
    const std::string client = ForwardedClient(c.peer, c.forwardedFor, trusted);
    EXPECT_EQ(client, c.client);
    if (client.starts_with("unreadable")) {
      EXPECT_FALSE(IsLoopbackClient(client));
    }
  }
  // With no proxy trusted, which is the default, the header never counts.
  EXPECT_EQ(ForwardedClient("127.0.0.1", "203.0.113.9", {}), "127.0.0.1");
}

// A rate of one post a minute after a burst of two, for loopback clients
// too.
ServiceLimits TightLimits() {
  ServiceLimits limits;
  limits.ratePerSecond = 1.0 / 60;
  limits.rateBurst = 2;
  limits.limitLoopback = true;
  return limits;
}

// The routes apply it to the per-client limits.
class ForwardedLimitsTest : public testing::Test {
 protected:
  int Post(RelayRoutes& routes, const std::string& peer, const std::string& forwardedFor) {
    const std::string body = "url=x.com/" + std::to_string(++posts_) + "&type=t.cn";
    return ServeRequest(routes, {"POST", "/url.php", "/url.php", FormType, body, peer, forwardedFor}).status;
  }

  TempDirectory directory_;
  RelayConfig config_ = TestConfig(directory_);
  std::unique_ptr<LinkStore> store_ = OpenCachedLinks(*OpenEngine(config_, EngineAccess::Create), config_);
  RelayService service_{*store_, MakeBackends(config_, *store_), config_.OwnHosts(), TightLimits()};
  int posts_ = 0;
};

TEST_F(ForwardedLimitsTest, ClientsBehindATrustedProxyAreCountedApart) {
  RelayRoutes routes(service_, {}, {"127.0.0.1"});
  EXPECT_EQ(Post(routes, "127.0.0.1", "203.0.113.1"), 200);
  EXPECT_EQ(Post(routes, "127.0.0.1", "203.0.113.1"), 200);
  EXPECT_EQ(Post(routes, "127.0.0.1", "203.0.113.1"), 429);
  // Another client behind the same proxy has its own bucket, and so has the
  // proxy itself.
  EXPECT_EQ(Post(routes, "127.0.0.1", "203.0.113.2"), 200);
  EXPECT_EQ(Post(routes, "127.0.0.1", ""), 200);
  // A client that reaches the relay directly cannot pose as another one.
  EXPECT_EQ(Post(routes, "203.0.113.1", "203.0.113.3"), 429);
}

TEST_F(ForwardedLimitsTest, WithoutATrustedProxyEveryoneBehindItIsOneClient) {
  RelayRoutes routes(service_, {});
  EXPECT_EQ(Post(routes, "127.0.0.1", "203.0.113.1"), 200);
  EXPECT_EQ(Post(routes, "127.0.0.1", "203.0.113.2"), 200);
  EXPECT_EQ(Post(routes, "127.0.0.1", "203.0.113.3"), 429);
}

}  // namespace
