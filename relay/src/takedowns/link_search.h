// Finding links as an operator asks for them, by the commands and by the
// admin's search alike: a host with the names under it, a text anywhere
// in the address, the links of one creator mark.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/takedown_store.h"

// The spellings of the host `text` names, read as a blocklist's line is
// ("例子.cn" as "xn--fsqu00a.cn"): the one a stored address gives it, and
// for an IPv4 address its mapped IPv6 literal too. Nothing when `text` is
// no host alone.
std::optional<std::vector<std::string>> HostSpellings(const std::string& text);

// The links to the host `text` and, unless it is an address literal, to
// the names under it; nothing when `text` is no host.
std::optional<std::vector<LinkListing>> FindLinksOfHost(TakedownStore& store, const std::string& text,
                                                        const ListingPage& page);

// The links whose address holds `text` as typed or as the host it names
// in its canonical form ("例子.cn" as "xn--fsqu00a.cn").
std::vector<LinkListing> FindLinksHolding(TakedownStore& store, const std::string& text, const ListingPage& page);

// Whether `text` has the shape of a creator mark: 16 lower-case hex digits.
bool IsCreatorMark(const std::string& text);
