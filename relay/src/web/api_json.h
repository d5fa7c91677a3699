// The JSON of the relay's API: POST /api/batch and GET /api/links/<code>.
// Answers are UTF-8 whatever they hold.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/zone_time.h"
#include "service/batch.h"
#include "service/link_details.h"

inline constexpr std::string_view JsonType = "application/json";

// {"type": "t.cn", "urls": ["...", {"url": "...", "alias": "..."}, ...]}:
// checked for size, shape and type before anything is shortened; fields
// besides these are ignored. An alias is the name wanted for that line's
// link, checked with the line. "expires" (a number of days, or an ISO 8601
// time, on the clock of `zoneOffset` when it names no zone) and
// "max_visits" (a whole number) ask for an end: beside "type" for every
// line, refused whole when malformed; in a line's object for that line,
// over the batch's, refused for that line alone.
Checked<BatchRequest> ParseBatchJson(std::string_view body, std::chrono::minutes zoneOffset = ChinaStandardTime);

// {"links": [{"url": ..., "short": ...} or {"url": ..., "error": ...}, ...],
//  "batch": "<address of the batch's page>"}, each link with "alias" too
// where its line asked for a name, and "expires" and "max_visits" where
// its link has them; "batch" only when `batch` is not empty.
std::string BatchAnswerJson(const std::vector<ShortenedLine>& lines, const std::string& batch = "");

// {"code", "type", "address", "created", "visits", "daily": [{"day", "visits"}]}
// with the ChartDays days ending today; for a link with an end, "end":
// {"expires", "max_visits", "visits_used", "ended", and once it has,
// "why" ("expired" or "max_visits") and "ended_at"}.
std::string LinkJson(const LinkDetails& figures);

// {"error": "<message>"}, for every refused API request (404 included).
std::string ErrorJson(const Refusal& refusal);
