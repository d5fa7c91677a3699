// A name its maker chose as a link's code: what it may be.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/refusal.h"

inline constexpr size_t MinNameLength = 4;
inline constexpr size_t MaxNameLength = 32;

// The first segments of the paths the relay answers itself, and words kept
// for what it may answer later, in lower case: no name may be one of them
// in any case.
bool IsReservedName(std::string_view name);

// Why `name` cannot be a link's code (malformed, too short or long,
// reserved), or nothing when it may be asked for; whether it is taken is
// for the store to say.
std::optional<Refusal> RefuseName(std::string_view name);
