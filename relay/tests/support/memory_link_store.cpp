/*
 * Keeps links in a map by code behind one mutex and answers as a link store would. The finds, the
 * inserts and the probe take the mutex, note the call, and only then let Check throw if a fault is
 * set for their kind, so a failed call still shows up in what the tests read. Single and batch
 * inserts share InsertLocked, which expects the mutex to be held already.
 */
#include "memory_link_store.h"

#include "core/ascii_text.h"

namespace {

// Every link's creation time: pages that show it stay the same from run to run.
const std::chrono::sys_seconds Created{std::chrono::seconds(1700000000)};

}  // namespace

void MemoryLinkStore::Fail(unsigned calls, const std::string& reason, Fault fault) {
  std::lock_guard lock(mutex_);
  // Replaces the earlier set of failing calls: Fail(Reads) after Fail(Inserts) leaves only the
  // reads failing.
  failing_ = calls;
  reason_ = reason;
  fault_ = fault;
}

void MemoryLinkStore::Check(Calls call) const {
  // A bit test: after Fail(Writes) failing_ is 2 | 4 = 6, so Inserts (6 & 2) throws while Reads (6
  // & 1 = 0) passes.
  if ((failing_ & call) == 0) return;
  if (fault_ == Fault::Unreachable) throw StorageUnreachable(reason_);
  throw StorageError(reason_);
}

void MemoryLinkStore::Add(const StoredLink& link) {
  std::lock_guard lock(mutex_);
  // Overwrites a link of the same code and skips the uniqueness checks, faults and records of
  // Insert.
  links_[link.code] = link;
}

size_t MemoryLinkStore::Size() const {
  std::lock_guard lock(mutex_);
  return links_.size();
}

std::optional<std::string> MemoryLinkStore::FindAddressByCode(const std::string& code) {
  std::lock_guard lock(mutex_);
  ++addressLookups;
  Check(Reads);
  const auto found = links_.find(code);
  if (found == links_.end()) return std::nullopt;
  return found->second.address;
}

std::optional<LinkStore::Target> MemoryLinkStore::FindTarget(const std::string& code) {
  std::lock_guard lock(mutex_);
  ++addressLookups;
  Check(Reads);
  const auto found = links_.find(code);
  if (found == links_.end()) return std::nullopt;
  return Target{found->second.address, found->second.end};
}

std::optional<std::string> MemoryLinkStore::FindCodeByTypeAndAddress(const std::string& type,
                                                                     const std::string& address) {
  std::lock_guard lock(mutex_);
  ++pairLookups;
  Check(Reads);
  // A scan in code order. Links that are not shared are passed over, so their codes are never
  // handed out for an address.
  for (const auto& [code, link] : links_) {
    if (link.shared() && link.type == type && link.address == address) return code;
  }
  return std::nullopt;
}

InsertResult MemoryLinkStore::InsertLocked(const StoredLink& link) {
  insertedCodes.push_back(link.code);
  Check(Inserts);
  if (!script.empty()) {
    // A scripted outcome is used up and answered as it stands, before any check for clashes.
    const InsertResult next = script.front();
    script.pop_front();
    if (next.outcome == InsertResult::Outcome::Inserted) links_[link.code] = link;
    return next;
  }
  // The address is checked before the code, so a link that clashes on both is told AddressTaken,
  // with the code that already serves it.
  for (const auto& [code, stored] : links_) {
    if (link.shared() && stored.shared() && stored.type == link.type && stored.address == link.address) {
      return {InsertResult::Outcome::AddressTaken, code};
    }
  }
  for (const auto& [code, stored] : links_) {
    // Codes that differ only in case clash once either is named: "Abc" and "abc" may both be
    // stored if neither is, but not otherwise.
    const bool sameFolded = LowerAscii(code) == LowerAscii(link.code);
    if (code == link.code || (sameFolded && (link.named || stored.named)))
      return {InsertResult::Outcome::CodeTaken, ""};
  }
  links_[link.code] = link;
  return {InsertResult::Outcome::Inserted, ""};
}

InsertResult MemoryLinkStore::Insert(const StoredLink& link) {
  std::lock_guard lock(mutex_);
  return InsertLocked(link);
}

std::optional<LinkRecord> MemoryLinkStore::FindLink(const std::string& code) {
  std::lock_guard lock(mutex_);
  ++linkLookups;
  Check(Reads);
  const auto found = links_.find(code);
  if (found == links_.end()) return std::nullopt;
  return LinkRecord{code, found->second.type, found->second.address, Created};
}

std::vector<InsertResult> MemoryLinkStore::InsertBatch(const std::vector<StoredLink>& links) {
  std::lock_guard lock(mutex_);
  batches.push_back(links);
  Check(Batches);
  // All or nothing, as the engines' transaction.
  const auto before = links_;
  std::vector<InsertResult> results;
  try {
    // A taken line is a result, not an exception, so the other lines stay stored. Later lines see
    // earlier ones: a shared address repeated in the batch gets AddressTaken with the first one's
    // code.
    for (const StoredLink& link : links) results.push_back(InsertLocked(link));
  } catch (const StorageError&) {
    // Only the links go back; insertedCodes, batches and the used part of the script stay as they
    // are.
    links_ = before;
    throw;
  }
  return results;
}

std::uint64_t MemoryLinkStore::CountLinks() {
  std::lock_guard lock(mutex_);
  Check(Reads);
  return links_.size();
}

void MemoryLinkStore::ProbeWrite() {
  std::lock_guard lock(mutex_);
  ++probes;
  Check(Probes);
}
