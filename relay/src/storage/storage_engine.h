// The database that --db names, as one object: it opens everything the
// relay keeps there (links, visits, takedowns, the archive) and says what
// it is and how to fix it when it fails. Each engine's folder makes one
// (OpenSqliteEngine, OpenPostgresEngine); the rest of the relay holds this
// interface and never asks which engine it has.
#pragma once

#include <memory>
#include <string>

#include "storage/batch_store.h"
#include "storage/link_archive.h"
#include "storage/link_store.h"
#include "storage/takedown_store.h"
#include "storage/visit_store.h"

// What a command does with the database, so that the engine opens it the
// way that allows and no further.
enum class EngineAccess {
  Create,    // the server and import: a missing database file is made
  Existing,  // a command that changes the database, which must be there
  ReadOnly,  // a command that only reads: the engine writes nothing, not even the schema, and opens a file read-only
};

// Throws std::logic_error for a store that writes, `what`, asked of an
// engine opened ReadOnly: the link and visit stores write whatever they
// are asked, so only the takedowns, the archive and the batches open read-only.
void RefuseWritingStore(EngineAccess access, const char* what);

class StorageEngine {
 public:
  virtual ~StorageEngine() = default;

  // Each opens a store of its own over the database. The first of them
  // brings the database to this relay's schema, once for all (a ReadOnly
  // engine instead refuses a database of another version); each throws
  // StorageError when it cannot open what it asked for.
  virtual std::unique_ptr<LinkStore> OpenLinks() = 0;
  virtual std::unique_ptr<VisitStore> OpenVisits() = 0;
  virtual std::unique_ptr<TakedownStore> OpenTakedowns() = 0;
  virtual std::unique_ptr<LinkArchive> OpenArchive() = 0;
  virtual std::unique_ptr<BatchStore> OpenBatches() = 0;

  // "database <file or URI>" for the log, never with a password.
  virtual std::string Description() const = 0;
  // What an operator does when the database failed to open.
  virtual std::string FailureHint() const = 0;

  // The one line for an operator whose database failed with `reason`:
  // what failed and how to fix it.
  std::string FailureLine(const std::string& reason) const;
};
