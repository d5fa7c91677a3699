// Turning the address a user typed into the one a short link redirects to.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "refusal.h"

inline constexpr size_t MaxAddressLength = 2048;

struct NormalisedAddress {
  std::string text;  // ASCII: scheme, IDNA host, percent-encoded rest
  std::string host;  // as in `text`, for comparing with other hosts
};

// Trims `raw` (UTF-8), gives it "http://" when it names no scheme, and
// accepts it only as an absolute http or https address with a host that is
// not one of `ownHosts` (ComparableHost forms). The result has a lower-case
// scheme and host, no default port, a path of at least "/", and every
// non-ASCII or unsafe byte of the path, query and fragment percent-encoded.
Checked<NormalisedAddress> NormaliseAddress(std::string_view raw, const std::set<std::string>& ownHosts);
