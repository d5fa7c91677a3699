// Debian's Prometheus server for the tests: started on a free port of
// 127.0.0.1 with its data in a temporary directory, scraping one relay
// every second, and stopped at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "temp_directory.h"

class PrometheusServer {
 public:
  // Throws std::runtime_error when it does not start answering.
  explicit PrometheusServer(int relayPort);
  ~PrometheusServer();
  PrometheusServer(const PrometheusServer&) = delete;
  PrometheusServer& operator=(const PrometheusServer&) = delete;

  // The value of the one series that the instant query `query` answers
  // (a metric name and labels, no spaces), once it equals `wanted`;
  // nothing when it did not within `bound`.
  std::optional<std::string> WaitForValue(const std::string& query, const std::string& wanted,
                                          std::chrono::seconds bound);
  // What the server wrote, for failure messages.
  std::string Log() const;

 private:
  TempDirectory directory_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// `promtool check metrics` over `text`: its complaints, "" when it has none.
std::string PromtoolComplaints(const std::string& text);
