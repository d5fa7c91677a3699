// Counting what a relay said, in its logs and its standard error.
#pragma once

#include <cstddef>
#include <string>

// How often `part` occurs in `text`, overlapping occurrences each counted.
inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}
