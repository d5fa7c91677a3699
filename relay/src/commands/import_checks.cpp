/*
 * Passes an address only when it normalises, equals its own normal form and, unless the link is
 * blocked, has no listed host.
 */
#include "commands/import_checks.h"

#include "addresses/address_normalising.h"
#include "core/gbk_to_utf8.h"

std::optional<std::string> ImportedAddressRefusal(const std::string& address, bool blocked,
                                                  const OwnHostSet& ownHosts, const Takedowns& takedowns) {
  const auto normal = NormaliseAddress(address, ownHosts);
  if (!normal.ok()) return "\"address\" is refused as a post would be: " + RefusalText(normal.refusal());
  // Refused rather than corrected, so that what is stored is what the line said; the normal form
  // is shown, up to 200 bytes, for the operator to use.
  if (normal.value().text != address) {
    // The normal form is ASCII without controls: safe to show, when short.
    const std::string& text = normal.value().text;
    return "\"address\" is not in the form the relay stores" + (text.size() > 200 ? "" : " (" + text + ")");
  }
  if (blocked) return std::nullopt;
  if (const std::string* list = takedowns.ListReasonOf(normal.value().host)) {
    return "\"address\" has a listed host (list " + *list + ")";
  }
  return std::nullopt;
}
