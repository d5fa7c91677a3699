// The hosts (and, on loopback, the ports) whose addresses are the relay's
// own short links: shortening one of those again would only make a chain
// of redirects back here.
#pragma once

#include <set>
#include <string>
#include <string_view>

class OwnHostSet {
 public:
  OwnHostSet() = default;
  // `bases`: the authorities of the public bases, "host:port" with the
  // canonical host (as in NormalisedAddress::host) and the port the links
  // are served on ("127.0.0.1:8086", "s.example:80"). A host that names
  // this machine on loopback is the relay's own only with its port, in any
  // of loopback's names (all reach the same relay there): other ports of
  // the machine are other servers. Any other host is the relay's own
  // whatever the port.
  OwnHostSet(std::set<std::string> bases);  // implicit: a set of bases is one

  // Whether an address on the canonical `host` and `port` is one of the
  // relay's own links.
  bool Contains(std::string_view host, int port) const;

 private:
  std::set<std::string, std::less<>> keys_;  // IPv4-mapped literals as IPv4
  std::set<int> loopbackPorts_;
};

// The one text of the machine `host` (canonical) reaches, by which hosts
// are compared: an IPv4-mapped IPv6 literal ("[::ffff:102:304]") is its
// IPv4 address ("1.2.3.4"), any other host is itself. No allocation for
// an address: it fits the string's own buffer.
std::string MachineKey(std::string_view host);

// Whether the canonical `host` names this machine on whatever machine it
// is used: 127.0.0.0/8, 0.0.0.0, [::1], [::], their IPv4-mapped forms,
// "localhost" and the names under it.
bool IsLoopbackHost(std::string_view host);
