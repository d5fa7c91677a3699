// Turning the address a user typed into the one a short link redirects to.
#pragma once

#include <string>
#include <string_view>

#include "addresses/own_hosts.h"
#include "core/refusal.h"

inline constexpr size_t MaxAddressLength = 2048;

struct NormalisedAddress {
  std::string text;  // ASCII: scheme, IDNA host, percent-encoded rest
  std::string host;  // as in `text` (IPv4 as dotted decimal, IPv6 as
                     // browsers write it), for comparing with other hosts
  int port = 80;     // the one it is reached on, the scheme's own if none is written
};

// Trims `raw` (UTF-8), gives it "http://" when it names no scheme, and
// accepts it only as an absolute http or https address with a host that is
// not one of `ownHosts`. The result has a lower-case scheme, the host in
// its one canonical spelling (an IPv4 address in any spelling a browser
// takes as dotted decimal, an IPv6 literal as browsers write it), no
// default port, a path of at least "/", and every non-ASCII or unsafe byte
// of the path, query and fragment percent-encoded.
Checked<NormalisedAddress> NormaliseAddress(std::string_view raw, const OwnHostSet& ownHosts);
