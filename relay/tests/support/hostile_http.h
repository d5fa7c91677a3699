// Request bytes and answer checks shared by the tests that talk to the
// relay as a hostile client would.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "form_encoding.h"
#include "raw_http.h"

// The names (lower case) of the headers that `answer` carries more than once.
std::vector<std::string> RepeatedHeaders(const RawAnswer& answer);
// The "name: value" lines that follow the first line of a /healthz body.
std::map<std::string, std::string> HealthFields(const std::string& body);

// "" when `answer` is the refusal `status` with the GBK line `message` as
// the relay sends every refusal; otherwise what differs.
std::string RefusalMismatch(const RawAnswer& answer, int status, const std::string& message);
