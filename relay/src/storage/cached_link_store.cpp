#include "storage/cached_link_store.h"

CachedLinkStore::CachedLinkStore(std::unique_ptr<LinkStore> store, size_t entries)
    : store_(std::move(store)), cache_(entries) {}

std::optional<std::string> CachedLinkStore::FindAddressByCode(const std::string& code) {
  if (auto remembered = cache_.Find(code)) return remembered;
  auto target = FindTargetAfterMiss(code);
  if (!target) return std::nullopt;
  return std::move(target->address);
}

std::optional<LinkStore::Target> CachedLinkStore::FindTargetAfterMiss(const std::string& code) {
  auto stored = store_->FindTarget(code);
  if (stored && !stored->ends) cache_.Remember(code, stored->address);
  return stored;
}

std::optional<std::string> CachedLinkStore::FindAddressWithoutWaiting(const std::string& code) { return cache_.Find(code); }

std::optional<std::string> CachedLinkStore::FindCodeByTypeAndAddress(const std::string& type,
                                                                     const std::string& address) {
  return store_->FindCodeByTypeAndAddress(type, address);
}

std::vector<std::optional<std::string>> CachedLinkStore::FindCodesByTypeAndAddresses(
    const std::string& type, const std::vector<std::string>& addresses) {
  return store_->FindCodesByTypeAndAddresses(type, addresses);
}

InsertResult CachedLinkStore::Insert(const StoredLink& link) {
  InsertResult result = store_->Insert(link);
  RememberStored(link, result);
  return result;
}

void CachedLinkStore::InsertLater(const StoredLink& link, InsertDone done) {
  store_->InsertLater(link, [this, link, done = std::move(done)](std::exception_ptr failure, InsertResult result) {
    if (!failure) RememberStored(link, result);
    done(std::move(failure), std::move(result));
  });
}

std::optional<LinkRecord> CachedLinkStore::FindLink(const std::string& code) { return store_->FindLink(code); }

std::vector<InsertResult> CachedLinkStore::InsertBatch(const std::vector<StoredLink>& links) {
  std::vector<InsertResult> results = store_->InsertBatch(links);
  for (size_t i = 0; i < links.size() && i < results.size(); ++i) RememberStored(links[i], results[i]);
  return results;
}

void CachedLinkStore::RememberStored(const StoredLink& link, const InsertResult& result) {
  if (link.end.any()) return;
  if (result.outcome == InsertResult::Outcome::Inserted) cache_.Remember(link.code, link.address);
  if (result.outcome == InsertResult::Outcome::AddressTaken) cache_.Remember(result.existingCode, link.address);
}
std::uint64_t CachedLinkStore::CountLinks() { return store_->CountLinks(); }

void CachedLinkStore::ProbeWrite() { store_->ProbeWrite(); }
