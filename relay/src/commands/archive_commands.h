// `tessaro-relay export` and `tessaro-relay import`: every link of a
// database as JSON lines on standard output, and such lines read back
// into a database, for backups and for moving between engines.
#pragma once

#include <cstdio>
#include <istream>
#include <string>

#include "commands/command_call.h"
#include "storage/storage_engine.h"

// The commands themselves: the relay's options (--db, --config) after
// their names; import reads call.in.
int RunExport(const CommandCall& call);
int RunImport(const CommandCall& call);

// Writes every link of `engine`'s database to `out`, one line each;
// answers the exit status, with any failure told on standard error.
int ExportLinks(StorageEngine& engine, std::FILE* out);

// Reads lines from `in` into `engine`'s database, `batchSize` links a
// transaction; a link whose address a post would refuse (the relay's own
// hosts and the host lists of `config`) or that is not in the form the
// relay stores is not written. Tells each line it skipped on standard
// error, by its number, and a summary at the end. Answers 0 when every
// line was imported or was there already, 1 when some were malformed,
// refused or taken, a host list could not be read, or the database
// failed (the batches before the failure stay imported).
int ImportLinks(StorageEngine& engine, const RelayConfig& config, std::istream& in, size_t batchSize = 20000);
