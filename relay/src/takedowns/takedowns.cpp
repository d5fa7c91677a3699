/*
 * Looks up a link's code, its address or its host in two tables held in memory, one of blocks and
 * one of listed hosts. SetBlocks and SetHosts publish the tables separately, so a lookup may meet
 * a new one beside an older other. BlockOf asks both.
 */
#include "takedowns/takedowns.h"

#include "addresses/comparable_address.h"

const char ListedHostReason[] = "目标网站在滥用网站名单上";
const char OtherShortenerReason[] = "目标是其他短链服务的短链";

std::optional<LinkBlock> Takedowns::BlockOfCode(const std::string& code) const {
  const Blocks& blocks = blocks_.Read();
  if (blocks.reasonByCode.empty()) return std::nullopt;
  const auto found = blocks.reasonByCode.find(code);
  if (found == blocks.reasonByCode.end()) return std::nullopt;
  return LinkBlock{found->second};
}

std::optional<LinkBlock> Takedowns::BlockOf(const std::string& code, std::string_view address) const {
  // The link's own block goes first, so its stored reason is shown even when its host is listed
  // too.
  if (auto own = BlockOfCode(code)) return own;
  return BlockOfHost(address);
}

std::optional<LinkBlock> Takedowns::BlockOfHost(std::string_view address) const {
  const std::string* list = ListReasonOf(HostOfAddress(address));
  if (list == nullptr) return std::nullopt;
  return LinkBlock{*list == ShortenerListReason ? OtherShortenerReason : ListedHostReason};
}

const std::string* Takedowns::ListReasonOf(std::string_view host) const { return hosts_.Read().ReasonOf(host); }

bool Takedowns::AddressBlocked(const std::string& address) const {
  const Blocks& blocks = blocks_.Read();
  // With no blocks the address is not even converted.
  return !blocks.addresses.empty() && blocks.addresses.count(ComparableAddress(address)) != 0;
}

void Takedowns::SetBlocks(const std::vector<ActiveBlock>& active) {
  auto blocks = std::make_shared<Blocks>();
  for (const ActiveBlock& block : active) {
    // emplace keeps the first reason of a repeated code, while each of its addresses is blocked.
    blocks->reasonByCode.emplace(block.code, block.reason);
    // Compared as the comparable form, whatever form the database holds.
    blocks->addresses.insert(ComparableAddress(block.address));
  }
  blocks_.Publish(std::move(blocks));
}

void Takedowns::SetHosts(std::shared_ptr<const ListedHosts> hosts) { hosts_.Publish(std::move(hosts)); }

std::size_t Takedowns::HostCount() const { return hosts_.Current()->size(); }
