// What a client says it takes, from its Accept header.
#pragma once

#include <string_view>

// Whether `accept` (every Accept value of a request, joined by commas)
// names text/html with a weight above 0: a browser opening a page, which
// is shown a page, where a program or a script is given plain text.
bool AcceptsHtml(std::string_view accept);
