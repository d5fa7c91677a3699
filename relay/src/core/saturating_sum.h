// Sums of counts that must never wrap: a total past the largest value an
// int64_t holds stays at that value, where a wrapped one would turn
// negative and a signed overflow is undefined.
#pragma once

#include <cstdint>
#include <limits>

inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
