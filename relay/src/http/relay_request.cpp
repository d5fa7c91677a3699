/*
 * Reduces a request target to its path, dropping the scheme and authority of an absolute-form
 * target and then the query.
 */
#include "http/relay_request.h"

#include "core/ascii_text.h"

std::string PathOfTarget(std::string_view target) {
  const std::string lower = LowerAscii(target.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://")) {
    const size_t authority = target.find("://") + 3;
    const size_t path = target.find_first_of("/?", authority);
    target = path == std::string_view::npos || target[path] == '?' ? std::string_view("/") : target.substr(path);
  }
  return std::string(target.substr(0, target.find('?')));
}
