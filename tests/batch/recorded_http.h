// A stand-in for HttpRequest that records each call and answers from a
// script, so the relay client is tested at its boundary: which arguments it
// passes, and what it makes of each kind of answer.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "text.h"

struct RecordedHttpCall {
  Text address;
  std::optional<Text> method;
  bool proxyGiven;
  bool headersGiven;
  std::optional<Text> body;
  bool responseHeadersGiven;
};

extern std::vector<RecordedHttpCall> RecordedHttpCalls;
// Answers every call; by default the empty buffer, as for an unreachable relay.
extern std::function<Bytes(const RecordedHttpCall&)> HttpAnswer;

void ResetRecordedHttp();
