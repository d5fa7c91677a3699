/*
 * Reduces an address to one spelling, so that two addresses differing only in ways covered here
 * become equal strings. ComparableAddress cuts the text into scheme, authority, path and query,
 * drops the fragment, and joins the parts again after each has been put in its normal form. Path
 * and query share the escape rules, but only the path has its dot segments resolved. Text without
 * "://" comes back unchanged.
 */
#include "addresses/comparable_address.h"

#include <algorithm>
#include <cstdint>

#include "addresses/own_hosts.h"
#include "core/ascii_text.h"

namespace {

bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// Escapes of unreserved characters as the characters, the others with
// upper-case digits.
std::string NormalEscapes(std::string_view text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      const auto byte = static_cast<std::uint8_t>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      if (IsUnreserved(static_cast<char>(byte))) {
        out += static_cast<char>(byte);
      } else {
        // Reserved bytes stay escaped, since decoding could change the structure: "%2f" becomes
        // "%2F", not a path separator, while "%7e" (7 * 16 + 14 = 126) becomes "~".
        out += '%';
        out += Digits[byte >> 4];
        out += Digits[byte & 15];
      }
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// RFC 3986 5.2.4: "/a/./b/../c" is "/a/c".
std::string WithoutDotSegments(std::string_view path) {
  std::string out;
  while (!path.empty()) {
    if (path.starts_with("../")) {
      path.remove_prefix(3);
    } else if (path.starts_with("./")) {
      path.remove_prefix(2);
    } else if (path.starts_with("/./")) {
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.starts_with("/../") || path == "/..") {
      // Keeps the slash after the dots and drops the last segment of `out`: at "/../c" with "/a/b"
      // collected, "/a" and "/c" remain. With nothing left to drop, ".." stays at the root.
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      const size_t slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      // Searching from 1 skips the segment's own leading slash, so at least one character moves
      // and the loop ends.
      const size_t next = std::min(path.find('/', 1), path.size());
      out.append(path.substr(0, next));
      path.remove_prefix(next);
    }
  }
  return out.empty() ? "/" : out;
}

// "host[:port]" in its comparable form, for `scheme`.
std::string ComparableAuthority(std::string_view authority, std::string_view scheme) {
  // The relay stores no credentials; an authority with them is compared
  // as it is rather than guessed at.
  if (authority.find('@') != std::string_view::npos) return std::string(authority);
  std::string_view host = authority;
  std::string_view port;
  // Colons inside the brackets belong to the IPv6 literal; only one after ']' starts a port.
  const size_t close = authority.starts_with('[') ? authority.find(']') : std::string_view::npos;
  const size_t colon = close != std::string_view::npos ? authority.find(':', close) : authority.rfind(':');
  if (colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  std::string lowered = LowerAscii(host);
  if (lowered.ends_with('.')) lowered.pop_back();
  std::string out = MachineKey(lowered);
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  // "host:" counts as having no port.
  const bool defaultPort = port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  if (!defaultPort) {
    out += ':';
    out += port;
  }
  return out;
}

}  // namespace

std::string ComparableAddress(std::string_view address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(address);
  const std::string scheme = LowerAscii(address.substr(0, schemeEnd));
  std::string_view rest = address.substr(schemeEnd + 3);
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string out = scheme + "://" + ComparableAuthority(rest.substr(0, authorityEnd), scheme);
  rest.remove_prefix(authorityEnd);
  // Cut before the search for '?', which may also occur inside a fragment.
  rest = rest.substr(0, rest.find('#'));
  const size_t queryStart = std::min(rest.find('?'), rest.size());
  // Escapes go first, so that "%2e%2e" is resolved as "..".
  out += WithoutDotSegments(NormalEscapes(rest.substr(0, queryStart)));
  // An empty query is dropped along with its '?'.
  if (queryStart + 1 < rest.size()) {
    out += '?';
    out += NormalEscapes(rest.substr(queryStart + 1));
  }
  return out;
}
