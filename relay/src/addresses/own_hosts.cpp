/*
 * Sorts the relay's own bases into loopback ports and machine keys, then answers lookups by the
 * same split. Hosts that stand for an IPv4 address are compared by its number or dotted form.
 */
#include "addresses/own_hosts.h"

#include <cstdlib>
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

OwnHostSet::OwnHostSet(std::set<std::string> bases) {
  for (const std::string& base : bases) {
    // "[::1]:8086", "127.0.0.1:8086", "s.example:80"; a bare host is
    // served on port 80.
    const size_t colon = base.rfind(':');
    // In a bare "[::1]" the last colon lies inside the brackets, so a ']' after it means there is
    // no port.
    const bool hasPort = colon != std::string::npos && base.find(']', colon) == std::string::npos;
    const std::string host = hasPort ? base.substr(0, colon) : base;
    const int port = hasPort ? std::atoi(base.c_str() + colon + 1) : 80;
    if (IsLoopbackHost(host)) {
      loopbackPorts_.insert(port);
    } else {
      keys_.insert(MachineKey(host));
    }
  }
}

bool OwnHostSet::Contains(std::string_view host, int port) const {
  // The constructor makes the same test first, so a loopback host is never in keys_ and only its
  // port can decide.
  if (IsLoopbackHost(host)) return loopbackPorts_.count(port) != 0;
  return keys_.count(MachineKey(host)) != 0;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  // IPv4-mapped literals are settled here too; "[::1]" and "[::]" are not mapped and are compared
  // as text below.
  if (const auto address = Ipv4Of(host)) return *address >> 24 == 127 || *address == 0;
  return host == "[::1]" || host == "[::]";
}
