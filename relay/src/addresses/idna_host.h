// Host names as they travel in a redirect: ASCII, lower case, IDNA for the
// Chinese (or any other non-ASCII) ones, IPv4 addresses in one spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The UTF-8 host `host` mapped as a browser maps it before reading it:
// UTS #46 processing for a non-ASCII one (so a full-width dot or
// upper-case letters become what they stand for), lower-case ASCII; or
// nothing when IDNA refuses it. Bracketed IPv6 literals are not host
// names here; the caller reads those.
std::optional<std::string> MapHost(std::string_view host);

// The one spelling of a mapped host, or nothing when it names no host. A
// host ending in a number is an IPv4 address in one of the spellings
// browsers take and comes back as dotted decimal ("0x7f.1" is
// "127.0.0.1"), or nothing when it is no valid address ("256.1.1.1");
// any other must be a host name whose "xn--" labels are valid IDNA.
std::optional<std::string> CanonicalHost(std::string_view mapped);

// `host` compared the way DNS compares names: without case and without
// the trailing dot of a fully qualified name.
std::string ComparableHost(std::string_view host);
