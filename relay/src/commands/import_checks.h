// What an imported link's address must pass before it is written: what a
// posted address passes (a scheme that is http or https, a host that is
// not the relay's own nor listed, no credentials, no spaces), and already
// in the one form the relay stores, since a redirect sends the stored
// text as it is and the host list reads its host from it.
#pragma once

#include <optional>
#include <string>

#include "addresses/own_hosts.h"
#include "takedowns/takedowns.h"

// Why the link to `address` may not be imported, as one phrase for the
// operator, or nothing. `blocked`: the line brings its own block, so the
// link is not served whatever its host; the host list is not asked then,
// as dropping the link would free its code for another address.
std::optional<std::string> ImportedAddressRefusal(const std::string& address, bool blocked,
                                                  const OwnHostSet& ownHosts, const Takedowns& takedowns);
