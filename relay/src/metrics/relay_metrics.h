// The relay's metric families, one set per process: the counters are
// bumped where the events happen, the gauges read from their owners when
// /metrics is asked for. Names follow Prometheus's conventions: the
// tessaro_relay_ prefix, _total on counters, seconds as the unit of time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "metrics/metric_registry.h"

struct RelayMetrics {
  CounterFamily requests{"tessaro_relay_http_requests_total", "HTTP requests answered, by route and status.",
                         {"route", "status"}};
  HistogramFamily requestDuration{
      "tessaro_relay_http_request_duration_seconds",
      "Time from a request's arrival to its answer being ready, by route.",
      {"route"},
      {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10}};
  CounterFamily linksCreated{"tessaro_relay_links_created_total", "New links minted and stored, by type.", {"type"}};
  CounterFamily linkRepeats{"tessaro_relay_link_repeats_total",
                            "Addresses answered with the link they already had, by type.", {"type"}};
  CounterFamily refusals{"tessaro_relay_refusals_total", "Requests refused, by reason.", {"reason"}};
  CounterFamily reports{"tessaro_relay_reports_total", "Abuse reports taken from the public.", {}};
  CounterFamily reportWebhookPosts{"tessaro_relay_report_webhook_posts_total",
                                   "Tries to post a report to --report-webhook, by result (posted, failed, "
                                   "given_up, dropped).",
                                   {"result"}};
  CounterFamily dnsblLookups{"tessaro_relay_dnsbl_lookups_total",
                             "DNS blocklist lookups, by zone and result (listed, clean, refused, timeout, late, error).",
                             {"zone", "result"}};
  CounterFamily upstreamCalls{"tessaro_relay_upstream_calls_total", "Calls to an upstream shortener, by type and outcome.",
                              {"type", "outcome"}};
  CounterFamily storageErrors{"tessaro_relay_storage_errors_total", "Reads and writes of the store that failed.", {}};
  GaugeFamily storageState{"tessaro_relay_storage_state",
                           "1 for the store's current state (writable, failing, unreachable), 0 for the others.",
                           {"state"}};
  GaugeFamily databaseInfo{"tessaro_relay_database_info",
                           "1, labelled with the database server the relay writes to or reads from now, by role.",
                           {"role", "host", "port"}};
  GaugeFamily openConnections{"tessaro_relay_open_connections", "Client connections being served.", {}};
  GaugeFamily maxConnections{"tessaro_relay_max_connections", "The cap on connections served at once.", {}};
  CounterFamily redirects{"tessaro_relay_redirects_total",
                          "Redirects answered, by where the address came from (cache or store).", {"source"}};
  GaugeFamily cacheEntries{"tessaro_relay_cache_entries", "Codes held in the redirect cache.", {}};
  GaugeFamily linksStored{"tessaro_relay_links_stored", "Links in the store, for all relays sharing it.", {}};
  CounterFamily visitsCounted{"tessaro_relay_visits_counted_total", "Visits counted by redirects.", {}};
  CounterFamily visitsWritten{"tessaro_relay_visits_written_total", "Visits written to the store.", {}};
  GaugeFamily visitsUnwritten{"tessaro_relay_visits_unwritten", "Visits counted and not yet written to the store.",
                              {}};
  CounterFamily rateLimitRefusals{"tessaro_relay_rate_limit_refusals_total",
                                  "Requests refused by the per-client rate limit.", {}};
  CounterFamily quotaRefusals{"tessaro_relay_quota_refusals_total",
                              "New links refused by the per-client hourly quota.", {}};
  GaugeFamily buildInfo{"tessaro_relay_build_info", "1, labelled with the version of the relay that answers.",
                        {"version"}};
  CounterFamily accessLogDropped{"tessaro_relay_access_log_dropped_lines_total",
                                 "Access log lines dropped: the disk fell too far behind, or writing failed.", {}};

  // Every family in the exposition format, in the order above.
  std::string Render() const;
};

// The process's metrics.
RelayMetrics& Metrics();

// The series a finished request counts in, by its route and status.
struct RequestSeries {
  std::atomic<std::uint64_t>* answered;
  HistogramFamily::Series* duration;
};
// Every request needs them, so each thread finds them in the families once
// and then without a lock, a label list or an allocation.
RequestSeries RequestSeriesOf(const std::string& route, int status);
