// The one header lookup of the tests, for every kind of answer they hold:
// names compared as HTTP compares them, in any case.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name`; nothing when there is none.
std::optional<std::string> FindHeader(const HeaderFields& fields, const std::string& name);
