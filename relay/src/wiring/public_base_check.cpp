/*
 * Refuses the start when links minted here would carry the default public base although the relay
 * listens beyond loopback. The types concerned are gathered first, so that one message names them
 * all.
 */
#include "wiring/public_base_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// 127.0.0.0/8, ::1 or localhost. The wildcard addresses are no loopback
// here: they listen on every interface.
bool ListensOnLoopback(const ListenAddress& listen) {
  if (listen.host == "localhost") return true;
  in_addr v4{};
  // The parsed address is in network byte order; after ntohl its top byte is the first number, 127
  // for 127.0.0.1.
  if (inet_pton(AF_INET, listen.host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  // Host names other than localhost are not resolved: what is neither an IPv4 nor an IPv6 address
  // counts as reachable from outside.
  return inet_pton(AF_INET6, listen.host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

std::optional<std::string> DefaultPublicBaseRefusal(const RelayConfig& config) {
  if (ListensOnLoopback(config.listen)) return std::nullopt;
  std::string types;
  for (const auto& [token, settings] : config.types) {
    // A type is named only if it is local and its base is still the default.
    if (!settings.upstreamTemplate.empty() || settings.publicBase != DefaultPublicBase) continue;
    types += (types.empty() ? "" : ", ") + token;
  }
  if (types.empty()) return std::nullopt;
  return "listening on " + config.listen.Text() + ", the links of " + types + " would start with " + DefaultPublicBase +
         ", which opens on each user's own machine: give the address users reach with --public-base, e.g. "
         "--public-base http://s.example.com/";
}
