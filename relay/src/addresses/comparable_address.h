// One text for every spelling of one address, for telling whether a new
// address is one that was blocked: "http://Phish.Example.:80/./%6Cogin?#"
// and "http://phish.example/login" reach the same page.
#pragma once

#include <string>
#include <string_view>

// `address` (absolute, as stored or as NormaliseAddress gives it) after
// the normalisations of RFC 3986 that keep what it reaches: the scheme
// and host in lower case, the host without a trailing dot and an
// IPv4-mapped IPv6 literal as its IPv4 address, no default or empty port,
// escapes of unreserved characters decoded and the others' digits in
// upper case, the dot segments of the path resolved, an empty query
// dropped, and no fragment at all (a browser never sends it). Anything
// that is no such address comes back as it is.
std::string ComparableAddress(std::string_view address);
