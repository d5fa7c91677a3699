// The report webhook with the real binary and a local HTTP server standing
// in for the operator's receiver: each report posted as JSON with its
// link's figures; a receiver that fails at first gets it when it works
// again; one that hangs never holds up the reporter's answer.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>

#include "fake_http_server.h"
#include "http_client.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

// Tries again after 1 s, then 2 s; the rest is room for a loaded machine.
constexpr auto DeliveredBound = 20s;

// These tests run on one database file in a temporary directory, not once per engine. Each test
// declares its receiver before its relay, so the relay is stopped first and never outlives the
// server it posts to.
class ReportWebhookTest : public testing::Test {
 protected:
  std::unique_ptr<RelayProcess> Start(const std::string& webhook) {
    auto relay = std::make_unique<RelayProcess>(
        RelayArguments(directory_.File("links.db"), {"--report-webhook", webhook}));
    EXPECT_NE(relay->port(), 0) << relay->ErrorOutput();
    return relay;
  }

  // Returns the whole short link, which is also what Report sends; tests that need the bare code
  // cut it out with PathOf.
  static std::string Mint(int port, const std::string& url) {
    HttpClient client(port);
    const auto link = client.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
    EXPECT_TRUE(link && link->status == 200);
    return link ? link->body : "";
  }

  // The body is built by the JSON serializer, so a reason may hold quotes and backslashes. No
  // answer gives 0, which matches no expected status.
  static int Report(int port, const std::string& link, const std::string& reason) {
    HttpClient client(port);
    const auto answer = client.Post(
        "/api/report", json::serialize(json::object{{"link", link}, {"reason", reason}, {"contact", "ops@x.example"}}),
        "application/json");
    return answer ? answer->status : 0;
  }

  static std::string MetricsOf(int port) {
    HttpClient scraper(port);
    return scraper.Get("/metrics")->body;
  }

  // As a fixture member it outlives the relays, which are locals of the test bodies, so the
  // database's directory is there as long as a relay runs.
  TempDirectory directory_;
};

TEST_F(ReportWebhookTest, EachReportIsPostedAsJsonWithItsLinksFigures) {
  // The handler runs while the test body goes on, hence the lock. Both objects are declared before
  // the receiver because its handler refers to them until it is destroyed.
  std::mutex mutex;
  std::vector<FakeRequest> received;
  FakeHttpServer receiver([&](const FakeRequest& request) {
    std::lock_guard lock(mutex);
    received.push_back(request);
    return FakeReply(204, "", "");
  });
  const auto relay = Start(receiver.Address("/hooks/abuse"));
  const std::string link = Mint(relay->port(), "http://phish.example/login");
  Mint(relay->port(), "http://phish.example/other");  // the same client's: the same creator
  // Quotes, a backslash and Chinese text have to survive being encoded twice: in the report sent
  // to the relay and in the relay's own post.
  ASSERT_EQ(Report(relay->port(), link, "仿冒\"银行\" \\ 登录页"), 201);
  ASSERT_TRUE(WaitUntil([&] { return receiver.Requests() == 1; }, DeliveredBound));

  // Held until the end of the test; being declared last, it is released before the relay and the
  // receiver shut down.
  std::lock_guard lock(mutex);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/hooks/abuse");
  EXPECT_EQ(received[0].contentType, "application/json");
  const json::object report = json::parse(received[0].body).as_object();
  EXPECT_EQ(report.at("code").as_string(), PathOf(link).substr(1));
  EXPECT_EQ(report.at("address").as_string(), "http://phish.example/login");
  EXPECT_EQ(report.at("reason").as_string(), "仿冒\"银行\" \\ 登录页");
  EXPECT_EQ(report.at("contact").as_string(), "ops@x.example");
  // The time differs on every run, so only its length is compared: 20 characters, whole seconds
  // with a closing Z.
  EXPECT_EQ(report.at("reported_at").as_string().size(), std::string("2027-01-04T00:00:00Z").size());
  // Nobody has followed the link, so it has no visits. The creator count of 2 below includes the
  // reported link itself.
  EXPECT_EQ(report.at("visits").as_int64(), 0);
  EXPECT_EQ(report.at("creator_links").as_int64(), 2);
  EXPECT_NE(MetricsOf(relay->port()).find("tessaro_relay_reports_total 1"), std::string::npos);
  EXPECT_NE(relay->ErrorOutput().find("abuse report of " + PathOf(link).substr(1) + " taken"), std::string::npos);
}

TEST_F(ReportWebhookTest, AReceiverThatFailsAtFirstGetsTheReportWhenItWorksAgain) {
  std::atomic<int> calls{0};
  FakeHttpServer receiver([&](const FakeRequest&) {
    // Calls 1 and 2 are answered 503 and call 3 gets 200. The counter is atomic because the test
    // reads it while the handler may be running.
    return ++calls <= 2 ? FakeReply(503, "text/plain", "down for maintenance") : FakeReply(200, "", "");
  });
  const auto relay = Start(receiver.Address("/hook"));
  ASSERT_EQ(Report(relay->port(), Mint(relay->port(), "http://x.example/"), "spam"), 201);
  // With waits of 1 s and 2 s the third call is due after about 3 s, well within the bound.
  ASSERT_TRUE(WaitUntil([&] { return calls == 3; }, DeliveredBound));
  // The receiver counts a call before the relay has read its answer, so the relay's counters may
  // lag behind `calls` and are waited for separately. The three calls must show as one posted and
  // two failed.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string metrics = MetricsOf(relay->port());
        return metrics.find(R"(tessaro_relay_report_webhook_posts_total{result="posted"} 1)") != std::string::npos &&
               metrics.find(R"(tessaro_relay_report_webhook_posts_total{result="failed"} 2)") != std::string::npos;
      },
      DeliveredBound));
  EXPECT_NE(relay->ErrorOutput().find("cannot post reports to --report-webhook"), std::string::npos);
  EXPECT_NE(relay->ErrorOutput().find("answered 503"), std::string::npos) << relay->ErrorOutput();
}

TEST_F(ReportWebhookTest, AHangingReceiverNeverHoldsUpTheReportersAnswer) {
  // The five-minute delay is far longer than DeliveredBound, so nothing in this test can pass by
  // waiting the receiver out; only Release lets it answer.
  FakeHttpServer receiver([](const FakeRequest&) { return FakeReply(200, "", ""); }, std::chrono::minutes(5));
  const auto relay = Start(receiver.Address("/hook"));
  const std::string first = Mint(relay->port(), "http://a.example/");
  const std::string second = Mint(relay->port(), "http://b.example/");
  ASSERT_EQ(Report(relay->port(), first, "spam"), 201);
  // Without this wait the second report could be answered before the receiver held anything, and
  // the test would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return receiver.Requests() == 1; }, DeliveredBound));
  // The receiver holds the first post now; the next report is answered all
  // the same, and waits its turn behind it.
  EXPECT_EQ(Report(relay->port(), second, "spam"), 201);
  // Still one request: posts go out one at a time. The metric has no "posted" series yet, as no
  // post has been completed.
  EXPECT_EQ(receiver.Requests(), 1);
  EXPECT_EQ(MetricsOf(relay->port()).find("tessaro_relay_report_webhook_posts_total{result=\"posted\"}"),
            std::string::npos);
  // Once the first post is answered, the waiting one follows, which shows that the second report
  // was kept and not dropped.
  receiver.Release();
  EXPECT_TRUE(WaitUntil([&] { return receiver.Requests() == 2; }, DeliveredBound));
}

}  // namespace
