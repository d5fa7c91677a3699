// Text that may hold any bytes, made fit for a UTF-8 page or JSON answer.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that does not begin a valid UTF-8 sequence
// replaced by U+FFFD; valid text comes back unchanged.
std::string RepairUtf8(std::string_view text);
