// One access log line per request, fields separated by one space, "-" for
// one that is missing, so that awk and cut read it:
//   2026-12-30T12:00:00.123Z 203.0.113.9 POST /url.php t.cn 200 21 0.412
// time (UTC, to the millisecond), client as the limits count it, method,
// path without the query, type of a post, status, bytes of the answer's
// body, milliseconds to the answer.
#pragma once

#include <cstddef>
#include <string>

#include "http/finished_request.h"

std::string AccessLogLine(const FinishedRequest& request);

// `path` with every byte outside printable ASCII, and the space, as %XX,
// and cut at 1024 bytes: a line holds one request, whatever was sent.
std::string PrintablePath(const std::string& path);
// `text` as PrintablePath makes it, cut at `maxBytes`: one field, whatever
// the client sent (the method, the client's name).
std::string PrintableField(const std::string& text, size_t maxBytes);
