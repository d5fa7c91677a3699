// The bulk page's form as POST / receives it: `urls`, the text of the
// textarea, and `type`, the service picked.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/zone_time.h"
#include "service/batch.h"

struct BulkSubmission {
  std::string urls;  // the text as sent, for the page to show again
  std::string type;
  // The non-blank lines of `urls` in order, or why the form is refused.
  Checked<BatchRequest> request;
  // The fields of the links' end as sent, for every line.
  std::string expires = "";
  std::string maxVisits = "";
};

// A time in the expires field that names no zone is on the clock of
// `zoneOffset`; a malformed end refuses the form.
BulkSubmission ParseBulkSubmission(std::string_view body, std::chrono::minutes zoneOffset = ChinaStandardTime);

// A line of the form: the address alone, or "ADDRESS NAME", the address,
// spaces or tabs, and the name wanted for its link (the last word).
BatchLine SplitBulkLine(std::string_view line);

// The non-blank lines of `text` as sent, without their line ends (LF or
// CRLF, as browsers send a textarea).
std::vector<std::string> NonBlankLines(std::string_view text);
