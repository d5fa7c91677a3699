// The stores of a relay with a replica (--db-read): links and visits are
// read from the replica first while it is current, and from the primary
// when the replica lacks the link, is behind or away; from a replica that
// is behind still when the primary is out of reach. Everything written
// goes to the primary alone.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/link_store.h"
#include "storage/postgres/postgres_replica.h"
#include "storage/visit_store.h"

class ReplicaReadLinkStore : public LinkStore {
 public:
  ReplicaReadLinkStore(std::unique_ptr<LinkStore> primary, std::shared_ptr<PostgresReplica> replica);

  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  std::optional<LinkRecord> FindLink(const std::string& code) override;
  std::optional<Target> FindTarget(const std::string& code) override;
  // On the primary alone: it counts the visit against the link's limit,
  // and a replica's count may be behind.
  EndingVisit VisitEnding(const std::string& code, bool count) override {
    return primary_->VisitEnding(code, count);
  }
  // Remembers them for good: a replica that has not replayed the delete
  // yet still has their rows, and its answers for them are not taken.
  void Forget(const std::vector<std::string>& codes) override;
  // The replica while it is current, else the primary.
  Servers DatabaseServers() const override;

  // The rest, posts and what they look up, on the primary.
  bool InsertTellsRepeats() const override { return primary_->InsertTellsRepeats(); }
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override {
    return primary_->FindCodeByTypeAndAddress(type, address);
  }
  std::vector<std::optional<std::string>> FindCodesByTypeAndAddresses(
      const std::string& type, const std::vector<std::string>& addresses) override {
    return primary_->FindCodesByTypeAndAddresses(type, addresses);
  }
  InsertResult Insert(const StoredLink& link) override { return primary_->Insert(link); }
  void InsertLater(const StoredLink& link, InsertDone done) override { primary_->InsertLater(link, std::move(done)); }
  void AwaitInsertsHandedOver() override { primary_->AwaitInsertsHandedOver(); }
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override {
    return primary_->InsertBatch(links);
  }
  std::uint64_t CountLinks() override { return primary_->CountLinks(); }
  // Looks at the replica too, which /healthz then shows as it is.
  void ProbeWrite() override {
    replica_->Look();
    primary_->ProbeWrite();
  }

 private:
  // The replica's answer for `code` unless it is none or the link was
  // deleted, else the primary's (ReplicaFirst).
  template <class FromReplica, class FromPrimary>
  auto Lookup(const std::string& code, const FromReplica& fromReplica, const FromPrimary& fromPrimary);
  bool Deleted(const std::string& code) const;

  std::unique_ptr<LinkStore> primary_;
  std::shared_ptr<PostgresReplica> replica_;
  mutable std::mutex mutex_;
  std::set<std::string> deleted_;
};

class ReplicaReadVisitStore : public VisitStore {
 public:
  ReplicaReadVisitStore(std::unique_ptr<VisitStore> primary, std::shared_ptr<PostgresReplica> replica);

  void AddVisits(const std::vector<VisitCount>& counts) override { primary_->AddVisits(counts); }
  LinkVisits ReadVisits(const std::string& code, std::chrono::sys_days from) override;
  // A batch's page: one query on the primary, where its batch was read.
  std::vector<LinkVisits> ReadVisitsOfCodes(const std::vector<std::string>& codes,
                                            std::chrono::sys_days from) override {
    return primary_->ReadVisitsOfCodes(codes, from);
  }

 private:
  std::unique_ptr<VisitStore> primary_;
  std::shared_ptr<PostgresReplica> replica_;
};
