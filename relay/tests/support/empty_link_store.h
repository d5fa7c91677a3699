// A link store that holds nothing and takes every link without keeping
// it, for tests that need a store but never look into it.
#pragma once

#include "storage/link_store.h"

class EmptyLinkStore : public LinkStore {
 public:
  std::optional<std::string> FindAddressByCode(const std::string&) override { return std::nullopt; }
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  InsertResult Insert(const StoredLink&) override { return {InsertResult::Outcome::Inserted, ""}; }
  std::optional<LinkRecord> FindLink(const std::string&) override { return std::nullopt; }
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override {
    return std::vector<InsertResult>(links.size(), {InsertResult::Outcome::Inserted, ""});
  }
  std::uint64_t CountLinks() override { return 0; }
  void ProbeWrite() override {}
};
