#include "storage/cached_link_store.h"

CachedLinkStore::CachedLinkStore(std::unique_ptr<LinkStore> store, size_t entries)
    : store_(std::move(store)), cache_(entries) {}

std::optional<std::string> CachedLinkStore::FindAddressByCode(const std::string& code) {
  if (auto remembered = cache_.Find(code)) return std::move(remembered->address);
  auto target = FindTargetAfterMiss(code);
  if (!target) return std::nullopt;
  return std::move(target->address);
}

std::optional<LinkStore::Target> CachedLinkStore::FindTargetAfterMiss(const std::string& code) {
  auto stored = store_->FindTarget(code);
  if (stored) Remember(code, stored->address, stored->end);
  return stored;
}

std::optional<LinkStore::Target> CachedLinkStore::FindTargetWithoutWaiting(const std::string& code) {
  auto remembered = cache_.Find(code);
  if (!remembered) return std::nullopt;
  return Target{std::move(remembered->address), {remembered->expires, std::nullopt}};
}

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
  if (result.outcome == InsertResult::Outcome::Inserted) Remember(link.code, link.address, link.end);
  // Only a shared link, which never ends, is another post's.
  if (result.outcome == InsertResult::Outcome::AddressTaken) Remember(result.existingCode, link.address, {});
}

void CachedLinkStore::Remember(const std::string& code, const std::string& address, const LinkEnd& end) {
  // Only the database counts visits against a limit.
  if (end.maxVisits) return;
  cache_.Remember(code, {address, end.expires});
}
std::uint64_t CachedLinkStore::CountLinks() { return store_->CountLinks(); }

void CachedLinkStore::ProbeWrite() { store_->ProbeWrite(); }
