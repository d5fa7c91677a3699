// GET /metrics of the real binary: counters moving as requests are made,
// the text as promtool wants it, only for this machine and the allowed
// scrapers, and read by a real Prometheus.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "http_client.h"
#include "prometheus_server.h"
#include "relay_process.h"
#include "temp_directory.h"

namespace {

// Starts the relay as a process, sends it real requests and checks what /metrics then says. Scrape
// turns one exposition text into a map and Value looks a series up in it, so a test can take a
// scrape before and after its requests and compare the differences. The fixture gives each of its
// tests a fresh relay and database; the limit test launches its own with a tiny quota and burst.
// The other tests check who may read the page and let promtool and a Prometheus server judge the
// text.
constexpr const char* Form = "application/x-www-form-urlencoded";

// Each sample line of the exposition text: "name{labels}" to its value.
using Samples = std::map<std::string, double>;

// EXPECT is used because ASSERT cannot return from a function with a value; without an answer the
// map comes back empty and the test goes on with zeros.
Samples Scrape(HttpClient& client) {
  const auto answer = client.Get("/metrics");
  EXPECT_TRUE(answer && answer->status == 200);
  Samples samples;
  if (!answer) return samples;
  EXPECT_EQ(answer->Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  std::istringstream lines(answer->body);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    // Split at the last space, because a quoted label value may hold spaces itself. This relies on
    // the value being the last thing on the line, with no timestamp after it.
    const size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return samples;
}

// A series not in the text reads as 0, so a labelled series that first appears after a request can
// still be subtracted from the earlier scrape.
double Value(const Samples& samples, const std::string& series) {
  const auto found = samples.find(series);
  return found == samples.end() ? 0 : found->second;
}

// The order of the members matters: the relay needs the directory for its database, and the client
// needs the relay's port. Destruction runs the other way, so the directory outlives the process
// that uses it.
class Metrics : public testing::Test {
 protected:
  TempDirectory directory_;
  std::unique_ptr<RelayProcess> relay_ =
      LaunchRelay(directory_.File("links.db"), {"--trusted-proxy", "127.0.0.1", "--metrics-allow", "203.0.113.7",
                                                "--max-connections", "77"});
  HttpClient client_{relay_->port()};
};

TEST_F(Metrics, CountersMoveAsRequestsAreMadeAndPromtoolFindsNothingWrong) {
  const Samples before = Scrape(client_);
  std::string code;
  // Three posts but two addresses: the repeated one gives 2 links created and 1 repeat. The code
  // kept is that of the last post, the repeated address.
  for (const char* url : {"http://one.example/", "http://two.example/", "http://one.example/"}) {
    const auto link = client_.Post("/url.php", std::string("url=") + url + "&type=t.cn", Form);
    ASSERT_TRUE(link && link->status == 200);
    code = link->body.substr(link->body.rfind('/') + 1);
  }
  ASSERT_EQ(client_.Get("/" + code)->status, 301);
  ASSERT_EQ(client_.Get("/nothing.here")->status, 404);
  // Refused for its scheme, yet still a request of the shorten route: its duration count becomes 3
  // + 1 = 4.
  ASSERT_EQ(client_.Post("/url.php", "url=ftp://x.example/&type=t.cn", Form)->status, 400);
  // The pages' and the API's refusals carry their reasons as the GBK lines do.
  ASSERT_EQ(client_.Post("/api/batch", "not json", "application/json")->status, 400);
  // Whether or not a scrape counts itself in its own text, two scrapes in a row differ by one for
  // the metrics route.
  const Samples after = Scrape(client_);

  const struct {
    const char* series;
    double added;
  } moved[] = {
      {"tessaro_relay_links_created_total{type=\"t.cn\"}", 2},
      {"tessaro_relay_link_repeats_total{type=\"t.cn\"}", 1},
      {"tessaro_relay_http_requests_total{route=\"shorten\",status=\"200\"}", 3},
      {"tessaro_relay_http_requests_total{route=\"shorten\",status=\"400\"}", 1},
      {"tessaro_relay_http_requests_total{route=\"redirect\",status=\"301\"}", 1},
      {"tessaro_relay_http_requests_total{route=\"unknown\",status=\"404\"}", 1},
      {"tessaro_relay_http_request_duration_seconds_count{route=\"shorten\"}", 4},
      {"tessaro_relay_http_request_duration_seconds_bucket{route=\"shorten\",le=\"+Inf\"}", 4},
      {"tessaro_relay_refusals_total{reason=\"not_found\"}", 1},
      {"tessaro_relay_refusals_total{reason=\"bad_address\"}", 1},
      {"tessaro_relay_refusals_total{reason=\"bad_form\"}", 1},
      {"tessaro_relay_refusals_total{reason=\"other\"}", 0},
      {"tessaro_relay_redirects_total{source=\"cache\"}", 1},
      {"tessaro_relay_visits_counted_total", 1},
      {"tessaro_relay_http_requests_total{route=\"metrics\",status=\"200\"}", 1},  // the first scrape
  };
  for (const auto& series : moved) {
    EXPECT_EQ(Value(after, series.series) - Value(before, series.series), series.added) << series.series;
  }
  // These are states rather than counts, so they are compared as they stand: 77 is the option
  // given at launch, and at least one connection is open because the scrape itself came over one.
  EXPECT_EQ(Value(after, "tessaro_relay_max_connections"), 77);
  EXPECT_GE(Value(after, "tessaro_relay_open_connections"), 1);
  EXPECT_EQ(Value(after, "tessaro_relay_storage_state{state=\"writable\"}"), 1);
  EXPECT_EQ(Value(after, "tessaro_relay_storage_state{state=\"failing\"}"), 0);
  EXPECT_GE(Value(after, "tessaro_relay_cache_entries"), 2);
  EXPECT_EQ(Value(after, "tessaro_relay_storage_errors_total"), 0);
  EXPECT_EQ(Value(after, "tessaro_relay_build_info{version=\"" TESSARO_VERSION "\"}"), 1);

  const auto text = client_.Get("/metrics");
  ASSERT_TRUE(text);
  // Promtool gets the raw text, since the map has already lost the comment lines and the order. An
  // empty string means no complaint.
  EXPECT_EQ(PromtoolComplaints(text->body), "");
}

TEST_F(Metrics, AnsweredToThisMachineAndTheAllowedScrapersOnly) {
  const struct {
    const char* from;           // the connection's own address
    const char* forwardedFor;   // the X-Forwarded-For sent, "" for none
    int status;
  } cases[] = {
      {"127.0.0.1", "", 200},
      {"127.0.0.1", "203.0.113.7", 200},   // through the proxy, from the allowed scraper
      {"127.0.0.1", "198.51.100.9", 404},  // through the proxy, from anyone else
      {"127.0.0.1", "198.51.100.9, 203.0.113.7", 200},
      {"127.0.0.1", "203.0.113.7, 198.51.100.9", 404},
      {"127.0.0.2", "198.51.100.9", 200},  // no trusted proxy: its header counts for nothing
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.from) + " / " + each.forwardedFor);
    // A new client for each case, so that no header or source address carries over from the one
    // before.
    HttpClient client(relay_->port());
    client.ConnectFrom(each.from);
    if (*each.forwardedFor != '\0') client.AddHeader(std::string("X-Forwarded-For: ") + each.forwardedFor);
    const auto answer = client.Get("/metrics");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, each.status);
    // Checked both ways: an admitted reader must get metrics, and a refused one must not find a
    // metric name in the 404 body.
    EXPECT_EQ(answer->body.find("tessaro_relay_") != std::string::npos, each.status == 200);
  }
}

TEST_F(Metrics, ARealPrometheusScrapesTheRelayAndAnswersACounter) {
  PrometheusServer prometheus(relay_->port());
  // The number in each address makes it new; a repeated address would raise the repeats counter
  // and leave this one below 3.
  for (int i = 0; i < 3; ++i) {
    const auto link =
        client_.Post("/url.php", "url=http://scraped.example/" + std::to_string(i) + "&type=dwz.cn", Form);
    ASSERT_TRUE(link && link->status == 200);
  }
  // Prometheus scrapes at its own pace, so the value is waited for; a timeout shows as "none"
  // beside the server's log.
  const auto value = prometheus.WaitForValue("tessaro_relay_links_created_total{type=\"dwz.cn\"}", "3",
                                             std::chrono::seconds(90));
  EXPECT_EQ(value.value_or("none"), "3") << prometheus.Log();
  // Prometheus makes the up series itself, 1 when its last scrape of the target succeeded.
  const auto up = prometheus.WaitForValue("up", "1", std::chrono::seconds(30));
  EXPECT_EQ(up.value_or("none"), "1");
}

TEST(LimitMetrics, ARefusalByTheQuotaOrTheRateIsCountedAndLoggedWithTheClientKey) {
  TempDirectory directory;
  // The refused new links still take a token each: three posts empty the burst of 3 and the fourth
  // meets the rate. At one token a second, the four posts have to follow each other quickly.
  auto relay = LaunchRelay(directory.File("links.db"),
                           {"--trusted-proxy", "127.0.0.1", "--link-quota", "1", "--rate-limit", "1", "--rate-burst", "3"});
  HttpClient client(relay->port());
  client.AddHeader("X-Forwarded-For: 2001:db8:5:6:7::9");
  // Sends no forwarded address and so counts as this machine. The other client would be refused
  // the metrics, and keeping them apart leaves its quota and burst to the posts.
  HttpClient scraper(relay->port());
  const Samples before = Scrape(scraper);
  // One new link is the quota, the burst three posts: the second new
  // address is refused by the quota, the fourth post by the rate.
  const int statuses[] = {200, 429, 429, 429};
  for (size_t i = 0; i < std::size(statuses); ++i) {
    const auto answer = client.Post("/url.php", "url=http://limited.example/" + std::to_string(i) + "&type=t.cn", Form);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, statuses[i]) << i;
  }
  const Samples after = Scrape(scraper);
  EXPECT_EQ(Value(after, "tessaro_relay_quota_refusals_total") - Value(before, "tessaro_relay_quota_refusals_total"),
            2);
  EXPECT_EQ(Value(after, "tessaro_relay_rate_limit_refusals_total") -
                Value(before, "tessaro_relay_rate_limit_refusals_total"),
            1);
  EXPECT_EQ(Value(after, "tessaro_relay_refusals_total{reason=\"quota\"}"), 2);
  EXPECT_EQ(Value(after, "tessaro_relay_refusals_total{reason=\"rate_limit\"}"), 1);
  // Waiting for the process to end first means its log is complete when it is searched.
  relay->KillAndWait(SIGTERM);
  // An IPv6 client is counted by its /64.
  EXPECT_NE(relay->ErrorOutput().find("client 2001:db8:5:6::/64 has made 1 new links this hour"), std::string::npos)
      << relay->ErrorOutput();
}

}  // namespace
