// The admin session's cookie: its value found in a Cookie header, and the
// Set-Cookie lines that start and end it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view SessionCookieName = "tessaro_admin";

// The value of the cookie `name` in `cookieHeader` ("a=1; b=2", several
// headers joined by "; "), or nothing when it is missing. When a name comes
// twice (one set for another path), nothing either: which one the browser
// meant is not known, and the page asks to sign in again.
std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name);

// The Set-Cookie value that hands `sessionId` to the browser: HttpOnly,
// SameSite=Strict, Path=/, and Secure when the page came over HTTPS. No
// Max-Age: the session ends when the browser closes, or idle at the relay.
std::string SessionCookie(std::string_view sessionId, bool secure);

// The Set-Cookie value that makes the browser forget the cookie.
std::string EndedSessionCookie(bool secure);
