// `tessaro-relay export` and `tessaro-relay import`: every link of a
// database as JSON lines on standard output, and such lines read back
// into a database, for backups and for moving between engines.
#pragma once

#include <cstdio>
#include <istream>
#include <memory>
#include <string>

#include "config/relay_config.h"
#include "storage/link_archive.h"

// The archive of `database` (a file, or a postgresql:// URI). A missing
// file is made only when `create`. Throws StorageError.
std::unique_ptr<LinkArchive> OpenLinkArchive(const std::string& database, bool create);

// Writes every link of `database` to `out`, one line each; answers the
// exit status, with any failure told on standard error.
int ExportLinks(const std::string& database, std::FILE* out);

// Reads lines from `in` into the database of `config`, `batchSize` links
// a transaction; a link whose address a post would refuse (the relay's
// own hosts and the host lists of `config`) or that is not in the form
// the relay stores is not written. Tells each line it skipped on
// standard error, by its number, and a summary at the end. Answers 0 when
// every line was imported or was there already, 1 when some were
// malformed, refused or taken, a host list could not be read, or the
// database failed (the batches before the failure stay imported).
int ImportLinks(const RelayConfig& config, std::istream& in, size_t batchSize = 20000);
