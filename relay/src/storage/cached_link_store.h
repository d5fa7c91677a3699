// A LinkStore with the addresses of recently used codes in memory in
// front of it. A link that ends only at a time is remembered with that
// time, which its redirects judge by the relay's clock; one with a limit
// on its visits never is, as only the database counts them. A link never
// changes once minted, so a remembered address
// is never stale until the link is deleted, which the takedown watch tells
// (Forget); a code not found is not remembered, as it may be minted
// a moment later (by this relay or another one).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "storage/code_cache.h"
#include "storage/link_store.h"

class CachedLinkStore : public LinkStore {
 public:
  // Remembers up to `entries` codes (0: passes everything through).
  CachedLinkStore(std::unique_ptr<LinkStore> store, size_t entries);

  // Answers from memory when it can: redirects of a remembered code keep
  // working while the store is unreachable.
  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  // The remembered target alone; the store is never asked.
  std::optional<Target> FindTargetWithoutWaiting(const std::string& code) override;
  // The store itself, the address remembered when found, unless the link
  // has a limit on its visits: its redirects always ask the store.
  std::optional<Target> FindTargetAfterMiss(const std::string& code) override;
  std::optional<Target> FindTarget(const std::string& code) override { return store_->FindTarget(code); }
  EndingVisit VisitEnding(const std::string& code, bool count) override { return store_->VisitEnding(code, count); }
  bool InsertTellsRepeats() const override { return store_->InsertTellsRepeats(); }
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  std::vector<std::optional<std::string>> FindCodesByTypeAndAddresses(
      const std::string& type, const std::vector<std::string>& addresses) override;
  // A link just stored is the likeliest to be opened next, so it is
  // remembered straight away.
  InsertResult Insert(const StoredLink& link) override;
  void InsertLater(const StoredLink& link, InsertDone done) override;
  void AwaitInsertsHandedOver() override { store_->AwaitInsertsHandedOver(); }
  // Always asked of the store: the cache holds addresses for redirects.
  std::optional<LinkRecord> FindLink(const std::string& code) override;
  // Remembers the batch's links as Insert does.
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override;
  // Both asked of the store itself, never of memory.
  std::uint64_t CountLinks() override;
  void ProbeWrite() override;
  Servers DatabaseServers() const override { return store_->DatabaseServers(); }

  // Drops the addresses of `codes`, and tells the store behind.
  void Forget(const std::vector<std::string>& codes) override {
    for (const std::string& code : codes) cache_.Forget(code);
    store_->Forget(codes);
  }
  // How many codes are remembered now.
  size_t CacheEntries() const { return cache_.Size(); }

 private:
  // What is kept of a link: a Target without a limit on its visits.
  struct Remembered {
    std::string address;
    std::optional<std::chrono::sys_seconds> expires;
  };

  void Remember(const std::string& code, const std::string& address, const LinkEnd& end);
  void RememberStored(const StoredLink& link, const InsertResult& result);

  std::unique_ptr<LinkStore> store_;
  BasicCodeCache<Remembered> cache_;
};
