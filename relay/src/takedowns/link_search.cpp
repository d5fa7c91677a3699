/*
 * Turns an operator's text into the forms a stored address may hold before asking the store: the
 * host search takes nothing but a single host, while the text search keeps the text as typed and
 * adds a canonical host when one can be made.
 */
#include "takedowns/link_search.h"

#include "addresses/address_normalising.h"
#include "addresses/ipv4_host.h"
#include "addresses/ipv6_host.h"
#include "takedowns/creator_marker.h"
#include "takedowns/host_blocklist.h"

std::optional<std::vector<std::string>> HostSpellings(const std::string& text) {
  if (text.find_first_of(" \t\r\n#") != std::string::npos) return std::nullopt;
  const ParsedBlocklist parsed = ParseBlocklist(text);
  if (!parsed.error.empty() || parsed.hosts.size() != 1) return std::nullopt;
  std::vector<std::string> spellings{parsed.hosts.front()};
  const std::string& host = spellings.front();
  if (EndsInNumber(host)) {
    if (const auto ipv4 = ParseIpv4(host)) {
      Ipv6Address mapped{};
      mapped[10] = mapped[11] = 0xff;
      for (int i = 0; i < 4; ++i) mapped[12 + i] = static_cast<std::uint8_t>(*ipv4 >> (24 - 8 * i));
      spellings.push_back(Ipv6Host(mapped));
    }
  }
  return spellings;
}

std::optional<std::vector<LinkListing>> FindLinksOfHost(TakedownStore& store, const std::string& text,
                                                        const ListingPage& page) {
  const auto hosts = HostSpellings(text);
  if (!hosts) return std::nullopt;
  const bool literal = hosts->front().starts_with('[') || EndsInNumber(hosts->front());
  return store.FindHost(*hosts, !literal, page);
}

std::vector<LinkListing> FindLinksHolding(TakedownStore& store, const std::string& text, const ListingPage& page) {
  std::vector<std::string> texts{text};
  const auto address = NormaliseAddress("http://" + text + "/", {});
  if (address.ok() && address.value().host != text) texts.push_back(address.value().host);
  return store.Find(texts, page);
}

bool IsCreatorMark(const std::string& text) {
  return text.size() == CreatorMarkDigits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
