// One request as it ended, for the access log and the metrics: what was
// asked, what was answered and how long it took. Never the body, never
// the query: those may hold a user's address.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "http/http_answer.h"

struct FinishedRequest {
  std::chrono::system_clock::time_point arrived;  // when its head was in
  std::chrono::steady_clock::duration took{};     // from then to the answer being ready
  std::string method;                             // empty when refused before any was read
  std::string path;                               // the target without its query
  std::string peer;                               // the connection's IP address
  int status = 0;
  size_t bodyBytes = 0;  // of the answer, as sent (none for HEAD)
  AnswerNote note;       // what the routes said of it
};
