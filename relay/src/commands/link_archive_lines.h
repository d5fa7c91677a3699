// A link of an archive as one line of JSON, the form export writes and
// import reads:
//   {"code":"Ab3dE5x","type":"t.cn","address":"http://example.com/",
//    "created":"2026-12-30T12:00:00Z","visits":{"2026-12-30":3}}
// and, for a link blocked now, after the visits
//    "blocked":{"at":"2026-12-30T13:00:00Z","reason":"仿冒银行登录页"}
// (a line may also say "blocked":null for a link not blocked), and for a
// link with an end
//    "end":{"expires":"2027-01-31T16:00:00Z","max_visits":100,"visits":3}
// ("used_up" too, the time of the last visit, once they all are).
// Strict on reading: a field missing, of the wrong kind, out of range or
// unknown makes the line malformed, so that nothing is taken half.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "storage/link_archive.h"

// `link` as one line, without the newline.
std::string ArchiveLine(const ArchivedLink& link);

// The link of `line`, or why it is none (one phrase for the operator,
// never quoting the line).
std::variant<ArchivedLink, std::string> ParseArchiveLine(std::string_view line);
