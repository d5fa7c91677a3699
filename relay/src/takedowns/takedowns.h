// The links and hosts that the relay does not serve, as it holds them in
// memory for every request: the blocks read from the database and the
// hosts of the blocklist files. Replaced whole by the watch that polls
// them; read without locks by any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/takedown_store.h"
#include "takedowns/listed_hosts.h"
#include "takedowns/published_value.h"

// Why a link is not served.
struct LinkBlock {
  std::string reason;  // UTF-8; empty when the operator gave none
};

class Takedowns {
 public:
  // The block of `code` itself, whatever its address.
  std::optional<LinkBlock> BlockOfCode(const std::string& code) const;
  // The block of the link `code` to `address`: its own, or its host's.
  std::optional<LinkBlock> BlockOf(const std::string& code, std::string_view address) const;
  // The block of a link to `address` for its host being listed.
  std::optional<LinkBlock> BlockOfHost(std::string_view address) const;
  // Whether a new link to `address` (normalised, with its comparable
  // `host`) is refused: the reason of the list its host is on (nullptr
  // for none), or whether a link to it in any spelling of it
  // (ComparableAddress) is blocked.
  const std::string* ListReasonOf(std::string_view host) const;
  bool AddressBlocked(const std::string& address) const;

  void SetBlocks(const std::vector<ActiveBlock>& blocks);
  void SetHosts(std::shared_ptr<const ListedHosts> hosts);
  std::size_t HostCount() const;

 private:
  struct Blocks {
    std::unordered_map<std::string, std::string> reasonByCode;
    std::unordered_set<std::string> addresses;  // ComparableAddress of each
  };

  PublishedValue<Blocks> blocks_;
  PublishedValue<ListedHosts> hosts_;
};

// The reason a stored link to a listed host is shown with.
extern const char ListedHostReason[];
// The same for a host of another short-link service.
extern const char OtherShortenerReason[];
