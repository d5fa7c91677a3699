#include "addresses/client_key.h"

#include <algorithm>
#include <optional>

#include "addresses/ipv4_host.h"
#include "addresses/ipv6_host.h"
#include "addresses/own_hosts.h"

namespace {

// The connecting address in the canonical host spelling, or nothing when
// it is no IP address (a test double, a Unix socket).
std::optional<std::string> AsHost(std::string_view remoteAddress) {
  if (const auto address = ParseIpv6(remoteAddress)) {
    if (const auto mapped = MappedIpv4(*address)) return FormatIpv4(*mapped);
    return Ipv6Host(*address);
  }
  if (!remoteAddress.empty() && EndsInNumber(remoteAddress)) {
    if (const auto address = ParseIpv4(remoteAddress)) return FormatIpv4(*address);
  }
  return std::nullopt;
}

}  // namespace

std::string ClientKey(std::string_view remoteAddress) {
  auto address = ParseIpv6(remoteAddress);
  if (!address || MappedIpv4(*address)) return AsHost(remoteAddress).value_or(std::string(remoteAddress));
  std::fill(address->begin() + 8, address->end(), 0);
  return FormatIpv6(*address) + "/64";
}

bool IsLoopbackClient(std::string_view remoteAddress) {
  const auto host = AsHost(remoteAddress);
  // An address may name this machine as 0.0.0.0 or [::]; a client never
  // comes from them.
  return host && *host != "0.0.0.0" && *host != "[::]" && IsLoopbackHost(*host);
}
