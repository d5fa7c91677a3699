// What an operator needs to take abusive links down: blocks of links,
// reports from the public, and ways of finding links. Kept beside the
// links in the same database, so that every relay sharing it sees the
// same blocks; a block is a row of its own, never a change of the link.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/link_store.h"  // StorageError

// The longest reason a block is given, in UTF-8 bytes.
inline constexpr std::size_t MaxBlockReasonBytes = 500;

// A link in effect blocked: its address is what redirects would have
// gone to, so that new requests for the same address are refused too.
struct ActiveBlock {
  std::string code;
  std::string reason;  // empty when none was given
  std::string address;
};

// One line of the operator's listings.
struct LinkListing {
  std::string code;
  std::string type;
  std::string address;
  std::chrono::sys_seconds created;
  std::int64_t visits = 0;
  bool blocked = false;
  std::string blockReason;
};

struct AbuseReport {
  std::string code;
  std::string reason;
  std::string contact;  // empty when none was given
  std::chrono::sys_seconds received;
  bool open = true;
  LinkListing link;  // the reported link as it stands
  // Further reports of the link counted on this one, which it took once
  // the link had as many open reports as it may keep.
  std::int64_t repeats = 0;
};

// A report from the public as the relay takes it: checked already, with
// the client it came from as the limits count clients (ClientKey).
struct NewReport {
  std::string code;
  std::string reason;
  std::string contact;
  std::string sender;
};

// How much the public may store. The sender's reports are counted in the
// store, so that the limit holds however many relays share it.
struct ReportLimits {
  std::int64_t perSenderHourly = 20;  // reports of one sender in its hour
  std::int64_t openPerLink = 10;      // open reports kept as rows per link
  std::int64_t openInAll = 0;         // open reports in all; 0: no cap
};

struct ReportReceipt {
  enum class Outcome {
    Stored,         // a row of its own
    Counted,        // counted on the newest open report of its link
    SenderLimited,  // the sender's hour is used up
    Full,           // openInAll reached: nothing stored
  };
  Outcome outcome = Outcome::Stored;
  std::int64_t retryAfterSeconds = 0;  // SenderLimited: until its hour ends
};

// What Block or Unblock did with a list of codes.
struct BlockChange {
  // Codes that name no link: when there is any, nothing was changed.
  std::vector<std::string> unknown;
  std::vector<std::string> changed;    // blocked or unblocked by this call
  std::vector<std::string> unchanged;  // were so already
  std::int64_t reportsClosed = 0;  // counted ones included
};

// A link and where it leads, for looking its host up again.
struct LinkAddress {
  std::string code;
  std::string address;
};

// What Delete did with a list of codes.
struct DeleteChange {
  // Codes that name no link and no deleted one: when there is any,
  // nothing was changed.
  std::vector<std::string> unknown;
  std::vector<std::string> deleted;        // by this call
  std::vector<std::string> deletedBefore;  // were so already
};

// Where a listing of links starts: after the link `after` (the last code
// of the page before; "" for the newest), at most `limit` links, newest
// first. Paged by the link's place in the table, never by skipping rows,
// so a page deep in a million links costs what the first one does.
struct ListingPage {
  ListingPage(std::size_t count, std::string last = {}) : limit(count), after(std::move(last)) {}
  std::size_t limit;
  std::string after;
};

// What the admin's overview counts, each through an index.
struct TakedownCounts {
  std::int64_t linksToday = 0;     // created since the day's start
  std::int64_t linksLastHour = 0;  // created in the last hour
  std::int64_t visitsToday = 0;    // counted on the day
  std::int64_t openReports = 0;    // counted ones included
  std::int64_t blockedLinks = 0;

  bool operator==(const TakedownCounts&) const = default;
};

// A host or a creator mark and how many links it has.
struct NameTally {
  std::string name;
  std::int64_t links = 0;

  bool operator==(const NameTally&) const = default;
};

// Who made a link, as the store keeps it.
struct CreatorMark {
  enum class State {
    None,     // the relay kept no mark (--creator-days 0, or made before marks were kept)
    Cleared,  // older than --creator-days, and cleared
    Kept,
  };
  State state = State::None;
  std::string mark;  // 16 hex digits when Kept

  bool operator==(const CreatorMark&) const = default;
};

class TakedownStore {
 public:
  virtual ~TakedownStore() = default;

  // A number that every Block and Unblock that changes anything raises,
  // so that a relay polling it learns of a change with one tiny query.
  virtual std::int64_t BlockGeneration() = 0;
  // Every link blocked now.
  virtual std::vector<ActiveBlock> ActiveBlocks() = 0;

  // Blocks every one of `codes` with `reason` and closes their open
  // reports, all in one transaction; when any code names no link, changes
  // nothing and says which.
  virtual BlockChange Block(const std::vector<std::string>& codes, const std::string& reason) = 0;
  // Lifts the blocks of `codes` in one transaction, as Block does; the
  // block's time and reason stay in the row.
  virtual BlockChange Unblock(const std::vector<std::string>& codes) = 0;

  // Stores `report` of a link the caller has checked is there, within
  // `limits`, in one transaction: counts it against its sender (also
  // when refused for being full), then keeps it as a row or counts it on
  // its link's newest open report.
  virtual ReportReceipt AddReport(const NewReport& report, const ReportLimits& limits) = 0;
  // Hands `each` the open reports (`all`: the closed ones too), newest
  // first, one at a time as they are read: the listing is never held
  // whole.
  virtual void ForEachReport(bool all, const std::function<void(const AbuseReport&)>& each) = 0;

  virtual std::optional<LinkListing> Show(const std::string& code) = 0;
  // Links whose address holds one of `texts`, newest first, at most
  // `limit` of them.
  virtual std::vector<LinkListing> Find(const std::vector<std::string>& texts, const ListingPage& page) = 0;
  // Links whose host (port and trailing dot aside) is one of `hosts` (one
  // or two spellings of one host, canonical) or, when `under`, a name
  // under it: "bank.example" finds "www.bank.example", not
  // "notbank.example" nor "x.example/?bank.example". Newest first.
  virtual std::vector<LinkListing> FindHost(const std::vector<std::string>& hosts, bool under,
                                            const ListingPage& page) = 0;
  // The newest `count` links, newest first.
  virtual std::vector<LinkListing> Recent(std::size_t count) = 0;

  // The creator mark of `code`; nothing when no link has that code.
  virtual std::optional<CreatorMark> CreatorOf(const std::string& code) = 0;
  // How many links carry the mark `mark`.
  virtual std::int64_t CountByCreator(const std::string& mark) = 0;
  // The links that carry `mark`, newest first.
  virtual std::vector<LinkListing> ByCreator(const std::string& mark, const ListingPage& page) = 0;
  // Blocks every link that carries `mark`, as Block does, the links found
  // and blocked in the same transaction.
  virtual BlockChange BlockByCreator(const std::string& mark, const std::string& reason) = 0;
  // Clears the marks of links created before `before`; answers how many.
  virtual std::int64_t ClearCreatorMarks(std::chrono::sys_seconds before) = 0;
  // Deletes the links of `codes` for good, with their visits, blocks and
  // reports, and keeps each code from being minted or imported again, all
  // in one transaction that raises BlockGeneration; when any code names
  // nothing, changes nothing and says which.
  virtual DeleteChange Delete(const std::vector<std::string>& codes) = 0;
  // The codes of every deleted link.
  virtual std::vector<std::string> DeletedCodes() = 0;
  // The links not blocked now that were created at `since` or later, or
  // visited on `sinceDay` (as the visits count days) or later, oldest first.
  virtual std::vector<LinkAddress> LinksActiveSince(std::chrono::sys_seconds since, const std::string& sinceDay) = 0;

  // The reports of `code`, open and closed, newest first.
  virtual std::vector<AbuseReport> ReportsOf(const std::string& code) = 0;
  // Closes the open reports of each of `codes` without blocking it;
  // answers how many it closed, counted ones included.
  virtual std::int64_t CloseReports(const std::vector<std::string>& codes) = 0;

  // The overview's counts: links created at `dayStart` or later and at
  // `hourStart` or later, visits on `day` (as the visits count days).
  virtual TakedownCounts Counts(std::chrono::sys_seconds dayStart, std::chrono::sys_seconds hourStart,
                                const std::string& day) = 0;
  // The `limit` hosts (as FindHost reads them) with the most links created
  // at `since` or later, most first, and the same of creator marks.
  virtual std::vector<NameTally> TopHostsSince(std::chrono::sys_seconds since, std::size_t limit) = 0;
  virtual std::vector<NameTally> TopCreatorsSince(std::chrono::sys_seconds since, std::size_t limit) = 0;

  // The secret that marks are made under: the stored one, or `proposed`
  // stored now when there was none, so that every relay of the database
  // marks alike.
  virtual std::string CreatorSecret(const std::string& proposed) = 0;
};
