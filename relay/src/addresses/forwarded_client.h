// Who a client is when it connects through a reverse proxy: the address
// that the proxy wrote into X-Forwarded-For, believed only when the
// connection comes from a proxy the operator named. Anyone else can write
// that header too, so from anyone else it is ignored.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

// `text` as one IP address literal in the spelling the relay compares:
// IPv4 in dotted decimal (an IPv4-mapped IPv6 one too), IPv6 in the
// shortest lower-case form; nothing when it is no literal. Strict: four
// decimal parts, no brackets, no port.
std::optional<std::string> CanonicalIpAddress(std::string_view text);

// The client of a request that came from `peer` carrying `forwardedFor`
// (the values of every X-Forwarded-For field, in order, joined by commas).
// Unless `peer` is one of `trustedProxies` (canonical addresses), the
// peer. Otherwise the right-most address of the header that is not itself
// a trusted proxy: each proxy adds the one it was connected from, so that
// is the last one a trusted proxy vouches for. When every address is a
// trusted proxy, the left-most; with no header, the peer. An entry that is
// no address, or is 0.0.0.0 or :: (no peer has them), ends the search as
// "unreadable-<digest of the entry>" (16 hex digits): a client of its own
// for the limits, never taken for this machine.
std::string ForwardedClient(const std::string& peer, std::string_view forwardedFor,
                            const std::set<std::string>& trustedProxies);
