// What a short link's code looks like, wherever it comes from.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr size_t MinCodeLength = 7;
inline constexpr size_t MaxCodeLength = 32;

// Whether `text` has the shape of a code, minted, chosen as a name or
// brought in by an import, a report or a path: 1 to MaxCodeLength of
// 0-9, A-Z, a-z, '-' and '_' (minted codes have neither of the last two).
bool IsCode(std::string_view text);
