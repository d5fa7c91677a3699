/*
 * Refuses a configuration whose links would lead users on other machines to their own loopback
 * address. No value means there is nothing to object to; otherwise the text names the types
 * concerned.
 */
#include "public_base_check.h"

#include "addresses/client_key.h"

namespace {

constexpr const char* DefaultBase = "http://127.0.0.1/";

bool ListensOnLoopback(const ListenAddress& listen) {
  return listen.host == "localhost" || IsLoopbackClient(listen.host);
}

}  // namespace

std::optional<std::string> DefaultPublicBaseRefusal(const RelayConfig& config) {
  if (ListensOnLoopback(config.listen)) return std::nullopt;
  std::string types;
  for (const auto& [token, settings] : config.types) {
    // A type with an upstream template is passed over, whatever its public base is.
    if (!settings.upstreamTemplate.empty() || settings.publicBase != DefaultBase) continue;
    types += (types.empty() ? "" : ", ") + token;
  }
  if (types.empty()) return std::nullopt;
  return "listening on " + config.listen.Text() + ", the links of " + types + " would start with " + DefaultBase +
         ", which opens on each user's own machine: give the address users reach with --public-base, e.g. "
         "--public-base http://s.example.com/";
}
