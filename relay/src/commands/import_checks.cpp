#include "commands/import_checks.h"

#include "addresses/address_normalising.h"
#include "core/gbk_to_utf8.h"

std::optional<std::string> ImportedAddressRefusal(const std::string& address, bool blocked,
                                                  const OwnHostSet& ownHosts, const Takedowns& takedowns) {
  const auto normal = NormaliseAddress(address, ownHosts);
  if (!normal.ok()) return "\"address\" is refused as a post would be: " + RefusalText(normal.refusal());
  if (normal.value().text != address) {
    // The normal form is ASCII without controls: safe to show, when short.
    const std::string& text = normal.value().text;
    return "\"address\" is not in the form the relay stores" + (text.size() > 200 ? "" : " (" + text + ")");
  }
  if (!blocked && takedowns.HostListed(normal.value().host)) return std::string("\"address\" has a listed host");
  return std::nullopt;
}
