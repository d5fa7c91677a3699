/*
 * Joins the metric families into one exposition text and gives each finished request the counter
 * and histogram it counts in. Metrics() holds the one shared set; RequestSeriesOf searches the
 * calling thread's own list first and turns to the shared families only on a miss.
 */
#include "metrics/relay_metrics.h"

#include <vector>

std::string RelayMetrics::Render() const {
  return requests.Render() + requestDuration.Render() + linksCreated.Render() + linkRepeats.Render() +
         refusals.Render() + dnsblLookups.Render() + reports.Render() + reportWebhookPosts.Render() +
         upstreamCalls.Render() + storageErrors.Render() + storageState.Render() + databaseInfo.Render() +
         openConnections.Render() + maxConnections.Render() + redirects.Render() + cacheEntries.Render() +
         linksStored.Render() + visitsCounted.Render() + visitsWritten.Render() + visitsUnwritten.Render() + rateLimitRefusals.Render() +
         quotaRefusals.Render() + buildInfo.Render() + accessLogDropped.Render();
}

RelayMetrics& Metrics() {
  static RelayMetrics metrics;
  return metrics;
}

namespace {

struct KnownRequestSeries {
  std::string route;
  int status;
  RequestSeries series;
};

// Routes and statuses are a few fixed names and codes; the bound only
// keeps a thread's list short should that ever change.
constexpr size_t MostKnownPerThread = 64;

}  // namespace

RequestSeries RequestSeriesOf(const std::string& route, int status) {
  thread_local std::vector<KnownRequestSeries> known;
  for (const KnownRequestSeries& entry : known) {
    if (entry.status == status && entry.route == route) return entry.series;
  }
  RelayMetrics& metrics = Metrics();
  // The route alone picks the histogram, so /healthz with 200 and with 503 gets two counters but
  // one duration series. The pointers are kept for later calls, so a series must stay where it is
  // once made.
  const RequestSeries series{&metrics.requests.SeriesOf({route, std::to_string(status)}),
                             &metrics.requestDuration.SeriesOf({route})};
  // With 64 pairs held, a further pair still gets its series, but through the families on every
  // call.
  if (known.size() < MostKnownPerThread) known.push_back({route, status, series});
  return series;
}
