// What a DNS blocklist is asked and what its answers mean: the name looked
// up for a host in a zone, and whether the addresses answered list it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "HOST.ZONE" for a host name, "D.C.B.A.ZONE" for an IPv4 address (as
// address lists are asked); nothing for an IPv6 literal or an empty host.
std::optional<std::string> DnsblQueryName(std::string_view host, std::string_view zone);

enum class DnsblAnswer {
  NotListed,
  Listed,   // an address in 127.0.0.0/8
  Refused,  // 127.255.255.252 to .255: the zone refused the query (asked through a public resolver, or over quota)
};

// What the A records `addresses` (in host byte order) answered for a
// name mean; a refusal code among them outweighs a listing.
DnsblAnswer ReadDnsblAnswer(const std::vector<std::uint32_t>& addresses);

// Whether `zone` is a DNS name of labels of letters, digits and '-'.
bool IsDnsblZone(std::string_view zone);
