// Reading the fields of an admin request: the code a form names, checked
// as the commands check theirs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/form_decoding.h"

// The field `name` of `fields`, "" when there is none.
std::string FieldOf(const FormFields& fields, std::string_view name);
// The field "code" when it is a code (1 to 32 letters and digits).
std::optional<std::string> CodeFieldOf(const FormFields& fields);
