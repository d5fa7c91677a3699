// The type tokens that the program sends, one per short-link service.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 3> TypeTokens = {"t.cn", "dwz.cn", "is.gd"};

inline bool IsTypeToken(std::string_view type) {
  return std::find(TypeTokens.begin(), TypeTokens.end(), type) != TypeTokens.end();
}
