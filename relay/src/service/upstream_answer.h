// Judging what a plain-text shortener API sent back.
#pragma once

#include <string>
#include <string_view>

#include "core/refusal.h"

// The short link in an upstream answer with HTTP status `status` and body
// `body`: accepted only as one absolute http(s) address of printable ASCII
// (surrounding white space aside). Anything else, such as an error text or
// an HTML page, becomes a refusal; the upstream's own words are not passed
// on, they are neither GBK nor meant for the user.
Checked<std::string> ReadUpstreamAnswer(long status, std::string_view body);
