/*
 * Answers link and visit reads from a replica, with the primary behind it. A link read goes
 * through Lookup, which discards answers for deleted codes, into ReplicaFirst, which picks the
 * server; a visit read enters ReplicaFirst directly. A primary found out of reach is reported to
 * the PostgresReplica, and codes given to Forget stay in a set under a mutex, so both steer later
 * reads.
 */
#include "storage/postgres/replica_reads.h"

namespace {

using Want = PostgresReplica::Want;

// `fromReplica(want)`'s answer when the replica is current and has one;
// else the primary's, and when the primary is out of reach, a replica's
// that is behind, or the primary's failure. A primary just found out of
// reach is asked only for what the replica lacks.
template <class FromReplica, class FromPrimary>
auto ReplicaFirst(PostgresReplica& replica, const FromReplica& fromReplica, const FromPrimary& fromPrimary)
    -> decltype(fromPrimary()) {
  if (auto answer = fromReplica(Want::Current)) return std::move(*answer);
  if (replica.PrimaryResting()) {
    if (auto answer = fromReplica(Want::EvenBehind)) return std::move(*answer);
  }
  try {
    // Returned as it is, even when it holds no link, so a code that neither server has costs a
    // read on each. Failures other than StorageUnreachable pass through without a second try at
    // the replica.
    return fromPrimary();
  } catch (const StorageUnreachable&) {
    replica.PrimaryUnreachable();
    if (auto answer = fromReplica(Want::EvenBehind)) return std::move(*answer);
    // Rethrown rather than answered as "no such link", since the replica lacking a code does not
    // prove that the primary does.
    throw;
  }
}

}  // namespace

ReplicaReadLinkStore::ReplicaReadLinkStore(std::unique_ptr<LinkStore> primary,
                                           std::shared_ptr<PostgresReplica> replica)
    : primary_(std::move(primary)), replica_(std::move(replica)) {}

template <class FromReplica, class FromPrimary>
auto ReplicaReadLinkStore::Lookup(const std::string& code, const FromReplica& fromReplica,
                                  const FromPrimary& fromPrimary) {
  // The replica's answer is wrapped in one more optional: ReplicaFirst takes off the outer layer,
  // and the inner one is what the primary returns too.
  return ReplicaFirst(
      *replica_, [&](Want want) -> std::optional<decltype(fromReplica(want))> {
        auto found = fromReplica(want);
        // Checked after the read, so a Forget that finishes while the replica is answering still
        // counts. With the primary out of reach, a deleted code therefore ends in
        // StorageUnreachable, not in its old address.
        if (!found || Deleted(code)) return std::nullopt;
        return found;
      },
      fromPrimary);
}

std::optional<std::string> ReplicaReadLinkStore::FindAddressByCode(const std::string& code) {
  return Lookup(
      code, [&](Want want) { return replica_->FindAddress(code, want); },
      [&] { return primary_->FindAddressByCode(code); });
}

std::optional<LinkRecord> ReplicaReadLinkStore::FindLink(const std::string& code) {
  return Lookup(
      code, [&](Want want) { return replica_->FindLink(code, want); }, [&] { return primary_->FindLink(code); });
}

std::optional<LinkStore::Target> ReplicaReadLinkStore::FindTarget(const std::string& code) {
  return Lookup(
      code, [&](Want want) { return replica_->FindTarget(code, want); }, [&] { return primary_->FindTarget(code); });
}

void ReplicaReadLinkStore::Forget(const std::vector<std::string>& codes) {
  // Runs before the lock is taken, so lookups do not wait on the primary; if it throws, the codes
  // are not added to the set.
  primary_->Forget(codes);
  std::lock_guard lock(mutex_);
  deleted_.insert(codes.begin(), codes.end());
}

// Takes mutex_ itself, so it must not be called with the lock held.
bool ReplicaReadLinkStore::Deleted(const std::string& code) const {
  std::lock_guard lock(mutex_);
  return deleted_.contains(code);
}

LinkStore::Servers ReplicaReadLinkStore::DatabaseServers() const {
  Servers servers = primary_->DatabaseServers();
  if (std::string replica = replica_->Server(); !replica.empty()) servers.read = std::move(replica);
  return servers;
}

ReplicaReadVisitStore::ReplicaReadVisitStore(std::unique_ptr<VisitStore> primary,
                                             std::shared_ptr<PostgresReplica> replica)
    : primary_(std::move(primary)), replica_(std::move(replica)) {}

LinkVisits ReplicaReadVisitStore::ReadVisits(const std::string& code, std::chrono::sys_days from) {
  return ReplicaFirst(*replica_, [&](Want want) { return replica_->ReadVisits(code, from, want); },
                      [&] { return primary_->ReadVisits(code, from); });
}
