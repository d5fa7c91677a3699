// Decoding of an application/x-www-form-urlencoded body the way PHP reads
// one: '&' separates fields, the first '=' separates name from value, '+' and
// a raw space are both a space, %XX is one byte, a later field of the same
// name replaces an earlier one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

using FormFields = std::map<std::string, std::string, std::less<>>;

// The bytes that `text` stands for, or nothing when a '%' is not followed by
// two hexadecimal digits: such a body was not written by a form encoder, and
// guessing what it meant would store an address nobody asked for.
std::optional<std::string> PercentDecode(std::string_view text);

// The fields of `body`, or nothing when one of them is malformed.
std::optional<FormFields> ParseForm(std::string_view body);

// `text` as the value of a query field: every byte but A-Z a-z 0-9 - . _ ~
// as %XX, so that ParseForm reads back exactly `text`.
std::string FormValueEncode(std::string_view text);
