#include "addresses/own_hosts.h"

#include <optional>

#include "addresses/ipv4_host.h"
#include "addresses/ipv6_host.h"

namespace {

// The IPv4 address a canonical host stands for: dotted decimal, or an
// IPv4-mapped IPv6 literal.
std::optional<std::uint32_t> Ipv4Of(std::string_view host) {
  if (host.starts_with('[') && host.ends_with(']')) {
    const auto address = ParseIpv6(host.substr(1, host.size() - 2));
    return address ? MappedIpv4(*address) : std::nullopt;
  }
  return EndsInNumber(host) ? ParseIpv4(host) : std::nullopt;
}

}  // namespace

std::string MachineKey(std::string_view host) {
  if (const auto address = Ipv4Of(host)) return FormatIpv4(*address);
  return std::string(host);
}

OwnHostSet::OwnHostSet(std::set<std::string> hosts) {
  for (const std::string& host : hosts) {
    keys_.insert(MachineKey(host));
    if (IsLoopbackHost(host)) loopbackIsOwn_ = true;
  }
}

bool OwnHostSet::Contains(std::string_view host) const {
  return keys_.count(MachineKey(host)) != 0 || (loopbackIsOwn_ && IsLoopbackHost(host));
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (const auto address = Ipv4Of(host)) return *address >> 24 == 127 || *address == 0;
  return host == "[::1]" || host == "[::]";
}
