// The JSON of the relay's API: POST /api/batch and GET /api/links/<code>.
// Answers are UTF-8 whatever they hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/batch.h"
#include "service/link_details.h"

inline constexpr std::string_view JsonType = "application/json";

// {"type": "t.cn", "urls": ["...", {"url": "...", "alias": "..."}, ...]}:
// checked for size, shape and type before anything is shortened; fields
// besides these are ignored. An alias is the name wanted for that line's
// link, checked with the line.
Checked<BatchRequest> ParseBatchJson(std::string_view body);

// {"links": [{"url": ..., "short": ...} or {"url": ..., "error": ...}, ...],
//  "batch": "<address of the batch's page>"}, each link with "alias" too
// where its line asked for a name; "batch" only when `batch` is not empty.
std::string BatchAnswerJson(const std::vector<ShortenedLine>& lines, const std::string& batch = "");

// {"code", "type", "address", "created", "visits", "daily": [{"day", "visits"}]}
// with the ChartDays days ending today.
std::string LinkJson(const LinkDetails& figures);

// {"error": "<message>"}, for every refused API request (404 included).
std::string ErrorJson(const Refusal& refusal);
