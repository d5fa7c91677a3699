// Every link of a store with what a backup keeps of it, read out from one
// snapshot and written back in batches: the engine-neutral form behind
// export and import, for backups and for moving between engines.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/link_end.h"
#include "storage/visit_store.h"

// The block a link stands under: when it was blocked and why (empty when
// the operator gave no reason). A lifted block is none.
struct ArchivedBlock {
  std::chrono::sys_seconds at;
  std::string reason;

  bool operator==(const ArchivedBlock&) const = default;
};

struct ArchivedLink {
  std::string code;
  std::string type;
  std::string address;
  std::chrono::sys_seconds created;
  std::vector<DailyVisits> visits;  // days with visits, oldest first
  std::optional<ArchivedBlock> block = std::nullopt;  // when blocked now
  // The creator mark, made when the link was: nothing where none was
  // kept, empty once cleared.
  std::optional<std::string> creator = std::nullopt;
  bool named = false;  // its code is a name its maker chose (StoredLink::named)
  LinkEnd end = {};    // when it stops leading to its address
  EndProgress progress = {};
  // What else a link carries is a field here, filled by each engine's
  // ExportAll and stored by its ImportBatch, and a field of the archive
  // line (ArchiveLine and ParseArchiveLine, which refuses fields it does
  // not know, so that an older relay never drops one quietly).

  bool operator==(const ArchivedLink&) const = default;
};

struct ImportResult {
  enum class Outcome {
    Imported,      // stored with its code, creation time and visits
    Identical,     // the same code already stood for the same link and block; nothing written
    CodeTaken,     // the code stands for another address; nothing written
    AddressTaken,  // the address already has another code; nothing written
    BlockDiffers,  // the code stands for the same address, blocked otherwise
                   // (or only on one side); nothing written
  };
  Outcome outcome;
  std::string existingCode;  // the address's code when AddressTaken

  bool operator==(const ImportResult&) const = default;
};

class LinkArchive {
 public:
  virtual ~LinkArchive() = default;

  // Calls `each` with every link, oldest first, all from one snapshot: relays
  // may go on writing meanwhile, and nothing they write shows half. Rows
  // are read a few thousand at a time, never all at once.
  virtual void ExportAll(const std::function<void(const ArchivedLink&)>& each) = 0;

  // Stores `links` in one transaction and answers, in order, what became
  // of each; a link repeating an earlier one of the batch is Identical or
  // taken as against a stored one. When it throws StorageError, none of
  // the batch is stored.
  virtual std::vector<ImportResult> ImportBatch(const std::vector<ArchivedLink>& links) = 0;
};
