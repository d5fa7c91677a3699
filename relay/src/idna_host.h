// Host names as they travel in a redirect: ASCII, lower case, IDNA for the
// Chinese (or any other non-ASCII) ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The ASCII form of the UTF-8 host name `host` (UTS #46 processing, so a
// full-width dot or upper-case letters are mapped as a browser maps them),
// or nothing when it is not a valid host name. Bracketed IPv6 literals are
// not host names here; the caller checks those.
std::optional<std::string> HostToAscii(std::string_view host);

// `host` compared the way DNS compares names: without case and without
// the trailing dot of a fully qualified name.
std::string ComparableHost(std::string_view host);
