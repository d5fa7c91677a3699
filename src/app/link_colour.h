// The colours of the maker's link.
#pragma once

#include <cstdint>

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb LinkNormalColour{0, 0, 255};
inline constexpr Rgb LinkHoverColour{255, 0, 0};
inline constexpr Rgb LinkVisitedColour{128, 0, 0};

// The pointer over the link wins over the visited colour.
constexpr Rgb LinkTextColour(bool hovered, bool visited) {
  if (hovered) return LinkHoverColour;
  return visited ? LinkVisitedColour : LinkNormalColour;
}
