#include "metrics/relay_metrics.h"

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
