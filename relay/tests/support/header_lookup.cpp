/*
 * Scans the fields in order, so the first of several equal names wins.
 */
#include "header_lookup.h"

#include <boost/beast/core/string.hpp>

std::optional<std::string> FindHeader(const HeaderFields& fields, const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (boost::beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}
