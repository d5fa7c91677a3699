// The link store of the tests: links in memory, kept unique as every engine
// keeps them, with what the tests look for (the calls it met, the batches
// it was given) and faults on demand: the calls named fail as a broken disk
// or as a server out of reach, until told otherwise. The next inserts can
// be given their outcome ahead, for the races a real store shows rarely.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "storage/link_store.h"

class MemoryLinkStore : public LinkStore {
 public:
  // The calls a fault can strike.
  enum Calls : unsigned {
    None = 0,
    Reads = 1,    // the finds and CountLinks
    Inserts = 2,  // Insert (also within a batch)
    Batches = 4,  // InsertBatch as a whole
    Probes = 8,   // ProbeWrite
    Writes = Inserts | Batches,
    Everything = Reads | Writes | Probes,
  };
  enum class Fault { Broken, Unreachable };

  // From now on `calls` throw StorageError(`reason`), or StorageUnreachable
  // for Fault::Unreachable; Fail(None) ends the fault.
  void Fail(unsigned calls, const std::string& reason = "database or disk is full", Fault fault = Fault::Broken);

  // Stores `link` as if another relay had minted it.
  void Add(const StoredLink& link);
  size_t Size() const;

  bool InsertTellsRepeats() const override { return tellsRepeats; }
  std::optional<std::string> FindAddressByCode(const std::string& code) override;
  // Counted as address lookups; a link's end is kept, never reached.
  std::optional<Target> FindTarget(const std::string& code) override;
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) override;
  InsertResult Insert(const StoredLink& link) override;
  std::optional<LinkRecord> FindLink(const std::string& code) override;
  std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) override;
  std::uint64_t CountLinks() override;
  void ProbeWrite() override;

  // The outcomes of the next inserts, in order, whatever is stored; an
  // Inserted one stores its link. Set it before the calls.
  std::deque<InsertResult> script;

  // Whether it says that its inserts tell repeats (as a server's do).
  bool tellsRepeats = false;

  // What the store met; read them once the calls are done.
  std::atomic<int> addressLookups{0};  // FindAddressByCode
  std::atomic<int> pairLookups{0};     // FindCodeByTypeAndAddress
  std::atomic<int> linkLookups{0};     // FindLink
  std::atomic<int> probes{0};          // ProbeWrite
  std::vector<std::string> insertedCodes;     // the code of every insert tried
  std::vector<std::vector<StoredLink>> batches;  // every batch given

 private:
  void Check(Calls call) const;
  InsertResult InsertLocked(const StoredLink& link);

  mutable std::mutex mutex_;
  unsigned failing_ = None;
  std::string reason_;
  Fault fault_ = Fault::Broken;
  std::map<std::string, StoredLink> links_;  // by code
};
