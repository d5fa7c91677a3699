// The relay's refusal lines are GBK, as the program shows them; pages and
// JSON answers are UTF-8. This is the one place where one becomes the other.
#pragma once

#include <string>
#include <string_view>

#include "core/refusal.h"

// `gbk` in UTF-8; a byte that is not GBK becomes U+FFFD.
std::string Utf8FromGbk(std::string_view gbk);

// The message of `refusal` in UTF-8.
inline std::string RefusalText(const Refusal& refusal) { return Utf8FromGbk(refusal.message); }
