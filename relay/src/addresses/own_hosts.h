// The hosts whose addresses are the relay's own short links: shortening
// one of those again would only make a chain of redirects back here.
#pragma once

#include <set>
#include <string>
#include <string_view>

class OwnHostSet {
 public:
  OwnHostSet() = default;
  // `hosts`: the canonical hosts of the public bases (as in
  // NormalisedAddress::host). When one of them names this machine on
  // loopback, every loopback name and address is the relay's own too:
  // they all reach the same relay.
  OwnHostSet(std::set<std::string> hosts);  // implicit: a set of hosts is one

  // Whether the canonical `host` is one of the relay's own, whatever port
  // goes with it.
  bool Contains(std::string_view host) const;

 private:
  std::set<std::string, std::less<>> keys_;  // IPv4-mapped literals as IPv4
  bool loopbackIsOwn_ = false;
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
