/*
 * Reads one cookie out of a Cookie header and writes the lines that set and end the session's
 * cookie. Both lines come from CookieLine, so they share name and path: a browser replaces a
 * cookie only when these match.
 */
#include "admin/session_cookie.h"

#include "core/ascii_text.h"

std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name) {
  std::optional<std::string> found;
  while (!cookieHeader.empty()) {
    const size_t end = cookieHeader.find(';');
    const std::string_view pair = TrimAsciiSpace(cookieHeader.substr(0, end));
    cookieHeader = end == std::string_view::npos ? std::string_view() : cookieHeader.substr(end + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos || TrimAsciiSpace(pair.substr(0, equals)) != name) continue;
    // "a=1; a=2" ends here with nothing, even when both values are equal.
    if (found) return std::nullopt;
    std::string_view value = TrimAsciiSpace(pair.substr(equals + 1));
    // The size test leaves a lone quote alone, since it is both front and back of its value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    found = std::string(value);
  }
  return found;
}

namespace {

// `extra` is appended as it is, so it brings its own leading "; ".
std::string CookieLine(std::string_view value, std::string_view extra, bool secure) {
  std::string line = std::string(SessionCookieName) + "=" + std::string(value) + "; Path=/; HttpOnly; SameSite=Strict";
  line += extra;
  if (secure) line += "; Secure";
  return line;
}

}  // namespace

std::string SessionCookie(std::string_view sessionId, bool secure) { return CookieLine(sessionId, "", secure); }

std::string EndedSessionCookie(bool secure) { return CookieLine("", "; Max-Age=0", secure); }
