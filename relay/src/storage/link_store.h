// Where minted links are kept. Every engine behind this interface must keep
// a code unique and a (type, address) pair unique across all relay
// processes that share it, and must have a link on durable storage before
// Insert returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/link_end.h"

struct StoredLink {
  std::string code;
  std::string type;
  std::string address;
  // The creator mark (CreatorMarker): 16 hex digits, or empty when the
  // relay keeps none.
  std::string creator = {};
  // A name its maker chose as the code. Its code is compared without
  // regard to case against every stored code, and it is never handed out
  // to another post of its address, nor is its address's plain link.
  bool named = false;
  // When it stops leading to its address; a link with an end is never
  // handed out to another post of its address either.
  LinkEnd end = {};

  // Whether this is the one link that every post of its (type, address)
  // gets: a plain link, neither named nor ending.
  bool shared() const { return !named && !end.any(); }
};

// A link as the info page and its JSON show it.
struct LinkRecord {
  std::string code;
  std::string type;
  std::string address;
  std::chrono::sys_seconds created;  // set by the store when it was inserted
  LinkEnd end = {};
  EndProgress progress = {};  // of a link with a limit on its visits

  bool operator==(const LinkRecord&) const = default;
};

struct InsertResult {
  enum class Outcome { Inserted, CodeTaken, AddressTaken };
  Outcome outcome = Outcome::CodeTaken;
  std::string existingCode;  // the pair's code when AddressTaken

  bool operator==(const InsertResult&) const = default;
};

// The storage cannot answer at all (disk full, file unreadable, ...).
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The storage is out of reach for now: its server is down, refuses the
// connection or does not answer. The same call may work a moment later, so
// the client is told to try again; it is safe to, as every call may run
// twice (an insert whose commit went through before its answer was lost
// finds its own row as the pair's link).
class StorageUnreachable : public StorageError {
 public:
  using StorageError::StorageError;
};

// The store's own data is damaged: no retry mends it, and every request
// that reads the damaged part fails alike until it is restored.
class StorageDamaged : public StorageError {
 public:
  using StorageError::StorageError;
};

class LinkStore {
 public:
  virtual ~LinkStore() = default;

  // The address stored under `code`.
  virtual std::optional<std::string> FindAddressByCode(const std::string& code) = 0;

  // The address of `code` and when the link ends. A redirect of one with
  // a limit on its visits goes through VisitEnding, every time; one that
  // ends only at a time is judged by the relay's clock against `end`, as
  // its page is, and may be kept in memory like a plain one.
  struct Target {
    std::string address;
    LinkEnd end = {};

    bool operator==(const Target&) const = default;
  };

  // The target of `code` when the store has it at hand in memory, without
  // reading a disk or a network, so that an I/O thread may ask; nothing
  // otherwise (also for a code that is stored).
  virtual std::optional<Target> FindTargetWithoutWaiting(const std::string&) { return std::nullopt; }

  // This asks FindAddressByCode, for a store that keeps no ends.
  virtual std::optional<Target> FindTarget(const std::string& code) {
    auto address = FindAddressByCode(code);
    if (!address) return std::nullopt;
    return Target{std::move(*address)};
  }

  // The target of a code that FindTargetWithoutWaiting has just missed:
  // asked of the store behind what it has at hand, which is not looked at
  // again.
  virtual std::optional<Target> FindTargetAfterMiss(const std::string& code) { return FindTarget(code); }

  // A redirect of `code`, a link with a limit on its visits: whether it
  // still leads to its address (by the database's clock too, when it also
  // has a time) and, when `count`, one visit taken against its limit, all
  // in the database, so that of relays sharing it, exactly as many visits
  // lead as the limit allows. A store that keeps no ends answers the
  // address.
  virtual EndingVisit VisitEnding(const std::string& code, bool count) {
    (void)count;
    auto address = FindAddressByCode(code);
    if (!address) return {};
    return {EndingVisit::Outcome::Leads, std::move(*address)};
  }

  // Whether an insert tells a repeated pair more cheaply than a look-up
  // ahead of it would: so for a store over a network, where the look-up
  // is a round trip of its own, not for a file, where it is a read from a
  // cache and an insert waits for its group's flush.
  virtual bool InsertTellsRepeats() const { return false; }

  // The code of the shared link already minted for `address` under `type`.
  virtual std::optional<std::string> FindCodeByTypeAndAddress(const std::string& type, const std::string& address) = 0;

  // Stores `link` unless its code or, for a shared link, its (type,
  // address) pair is taken; which one was taken is told apart, and a taken
  // pair comes with its code. A code is taken too by a stored one that
  // differs only in case from it when either of them is named.
  virtual InsertResult Insert(const StoredLink& link) = 0;

  // What an insert handed over is told once it is committed: its result,
  // or why it failed (a StorageError) and no result.
  using InsertDone = std::function<void(std::exception_ptr failure, InsertResult result)>;
  // Insert without waiting for it: `done` is told once the link is
  // committed (or not), maybe on a thread of the store's own, so that no
  // thread of the caller's waits on a commit. Here it is Insert, told on
  // the caller's thread; an engine that writes on threads of its own hands
  // the link to them.
  virtual void InsertLater(const StoredLink& link, InsertDone done) {
    InsertResult result;
    try {
      result = Insert(link);
    } catch (const StorageError&) {
      return done(std::current_exception(), {});
    }
    done(nullptr, result);
  }
  // Returns once every insert handed over by InsertLater has been told.
  virtual void AwaitInsertsHandedOver() {}

  // The codes of the links already minted for each of `addresses` under
  // `type`, in order, nothing where there is none: FindCodeByTypeAndAddress
  // for many. This asks one by one; an engine with a cheaper way to ask for
  // many overrides it.
  virtual std::vector<std::optional<std::string>> FindCodesByTypeAndAddresses(
      const std::string& type, const std::vector<std::string>& addresses) {
    std::vector<std::optional<std::string>> codes;
    for (const std::string& address : addresses) codes.push_back(FindCodeByTypeAndAddress(type, address));
    return codes;
  }

  // Everything stored under `code`. Pages call it, redirects do not.
  virtual std::optional<LinkRecord> FindLink(const std::string& code) = 0;

  // Stores the links of a batch (a request's worth, such as the 1,000 lines
  // of a bulk page) in one transaction, committed and durable before it
  // returns, and answers for each link, in order, what Insert would have.
  // Within the batch, a link repeating the pair of a link stored earlier in
  // the batch is told AddressTaken with that link's code, and of links
  // sharing a code one at most is Inserted. When it throws StorageError,
  // none of them is stored.
  virtual std::vector<InsertResult> InsertBatch(const std::vector<StoredLink>& links) = 0;

  // How many links the store holds, for all relays that share it: exact or
  // a close estimate. The relay keeps its own running figure and asks only
  // at start and every few seconds, never per request, so an engine
  // without a cheap exact count may answer from its statistics.
  virtual std::uint64_t CountLinks() = 0;

  // Proves that a write would succeed now: writes and commits a tiny change
  // that leaves no link behind (e.g. the time into a one-row table), and
  // throws StorageError when it cannot. Called at most once a second.
  virtual void ProbeWrite() = 0;

  // The links of `codes` were deleted: a store that keeps copies of links
  // (a cache, a replica's answers) drops or refuses them from now on.
  virtual void Forget(const std::vector<std::string>&) {}

  // The database servers the store writes to and reads from now, each
  // "HOST:PORT" (of a URI naming several hosts, the one its latest
  // connection reached; never a password); "" where the store is a file or
  // has not connected yet.
  struct Servers {
    std::string write;
    std::string read;
  };
  virtual Servers DatabaseServers() const { return {}; }
};
