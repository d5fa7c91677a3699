// The type tokens that the program sends, one per short-link service.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 3> LinkTypes = {"t.cn", "dwz.cn", "is.gd"};

inline bool IsLinkType(std::string_view type) {
  return std::find(LinkTypes.begin(), LinkTypes.end(), type) != LinkTypes.end();
}
