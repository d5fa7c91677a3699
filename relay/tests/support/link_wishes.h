// Plain links asked for in the shapes that batches of unnamed lines take,
// for the tests of what takes them.
#pragma once

#include <string>
#include <vector>

#include "service/batch.h"
#include "service/link_backend.h"

inline std::vector<LinkWish> PlainWishes(const std::vector<std::string>& addresses) {
  std::vector<LinkWish> wishes;
  for (const std::string& address : addresses) wishes.push_back({address, ""});
  return wishes;
}

// A batch of plain lines, one per url.
inline BatchRequest PlainBatch(const std::string& type, const std::vector<std::string>& urls) {
  BatchRequest request{type, {}};
  for (const std::string& url : urls) request.lines.push_back({url, ""});
  return request;
}
