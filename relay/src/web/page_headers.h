// The headers of everything the relay serves to browsers: its pages, their
// static files and the JSON API. One table, applied as it is by each route.
#pragma once

#include <array>
#include <string_view>

struct HeaderField {
  std::string_view name;
  std::string_view value;
};

// Only the relay's own files may run or style a page, nothing may frame it,
// and no page hands its address on to the sites it links to.
inline constexpr std::array<HeaderField, 4> PageSecurityHeaders = {{
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
     "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
}};

inline constexpr std::string_view HtmlType = "text/html; charset=utf-8";
