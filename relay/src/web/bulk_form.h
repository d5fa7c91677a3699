// The bulk page's form as POST / receives it: `urls`, the text of the
// textarea, and `type`, the service picked.
#pragma once

#include <string>
#include <string_view>

#include "service/batch.h"

struct BulkSubmission {
  std::string urls;  // the text as sent, for the page to show again
  std::string type;
  // The non-blank lines of `urls` in order, or why the form is refused.
  Checked<BatchRequest> request;
};

BulkSubmission ParseBulkSubmission(std::string_view body);

// A line of the form: the address alone, or "ADDRESS NAME", the address,
// spaces or tabs, and the name wanted for its link (the last word).
BatchLine SplitBulkLine(std::string_view line);

// The non-blank lines of `text` as sent, without their line ends (LF or
// CRLF, as browsers send a textarea).
std::vector<std::string> NonBlankLines(std::string_view text);
