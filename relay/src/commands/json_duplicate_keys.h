// Whether a JSON text names one key twice in an object. Boost.JSON keeps
// the last of such keys without a word, so a line of an archive could
// carry two codes or a day's visits twice and be taken as either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The first key that some object of the JSON `text` holds twice (at most
// 40 bytes of it, each byte that is not printable ASCII as '?', so that
// it can be shown on a terminal), or nothing: none does, or the text is no JSON, which
// the caller's parse tells.
std::optional<std::string> DuplicateKey(std::string_view text);
