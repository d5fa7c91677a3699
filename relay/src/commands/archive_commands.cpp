/*
 * Moves links and batch records between a storage engine and JSON lines. An export writes the
 * links and then the batch records, and a failed write throws StorageError so that it ends the
 * same way as a failed read. An import tries each line as a batch record and then as a link; what
 * passes waits in one of two buffers, each handed to the store when full and once more at the end
 * of the input. A bad line is reported by its number and skipped, while a StorageError stops the
 * run.
 */
#include "commands/archive_commands.h"

#include <cerrno>
#include <cstring>
#include <variant>
#include <vector>

#include "commands/batch_archive_lines.h"
#include "commands/import_checks.h"
#include "commands/link_archive_lines.h"
#include "core/relay_log.h"
#include "takedowns/takedown_watch.h"
#include "wiring/engine_setup.h"

namespace {

// The lines of one batch, by their numbers in the input.
struct PendingBatch {
  // Runs parallel to `lineNumbers`: the link at index i came from the line numbered there, so the
  // two are filled and cleared together.
  std::vector<ArchivedLink> links;
  std::vector<size_t> lineNumbers;
};

struct ImportTally {
  size_t imported = 0;
  size_t identical = 0;
  // Sums three outcomes: the code taken, the address taken, or the same link here with another
  // block.
  size_t taken = 0;
  size_t malformed = 0;
  size_t refused = 0;
  size_t batches = 0;
  size_t batchesThere = 0;
};

// A thousand lines' records make some 100 KB each.
constexpr size_t BatchRecordsPerTransaction = 100;

void ImportPendingBatches(BatchStore& store, std::vector<StoredBatch>& batches, ImportTally& tally) {
  if (batches.empty()) return;
  // The store answers one flag a record: true when it was written now, false when it was there
  // already.
  for (const bool stored : store.Import(batches)) ++(stored ? tally.batches : tally.batchesThere);
  batches.clear();
}

// Writes `line` and its newline to `out`.
void WriteLine(std::FILE* out, std::string line) {
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
    throw StorageError("cannot write the export: " + std::string(std::strerror(errno)));
  }
}

void Report(size_t lineNumber, const std::string& what) { LogLine("line " + std::to_string(lineNumber) + ": " + what); }

void ImportPending(LinkArchive& archive, PendingBatch& batch, ImportTally& tally) {
  if (batch.links.empty()) return;
  // The results come in the order of the links, so index i serves for the result, the link and its
  // line number alike.
  const std::vector<ImportResult> results = archive.ImportBatch(batch.links);
  for (size_t i = 0; i < results.size(); ++i) {
    const ArchivedLink& link = batch.links[i];
    switch (results[i].outcome) {
      case ImportResult::Outcome::Imported: ++tally.imported; break;
      case ImportResult::Outcome::Identical: ++tally.identical; break;
      case ImportResult::Outcome::CodeTaken:
        ++tally.taken;
        Report(batch.lineNumbers[i], "code " + link.code + " is taken by another address here, skipped");
        break;
      case ImportResult::Outcome::AddressTaken:
        ++tally.taken;
        Report(batch.lineNumbers[i], "code " + link.code + ": its address has code " + results[i].existingCode +
                                         " here already, skipped");
        break;
      case ImportResult::Outcome::BlockDiffers:
        ++tally.taken;
        Report(batch.lineNumbers[i], "code " + link.code +
                                         " is here for the same address with another block (or none), skipped");
        break;
    }
  }
  batch.links.clear();
  batch.lineNumbers.clear();
}

}  // namespace

int RunExport(const CommandCall& call) {
  RelayConfig config;
  if (const auto status = ParseRelayOptions(call, config)) return *status;
  // It only reads, so it works where the user may not write the database.
  return ExportLinks(*OpenEngine(config, EngineAccess::ReadOnly), call.out);
}

int RunImport(const CommandCall& call) {
  RelayConfig config;
  if (const auto status = ParseRelayOptions(call, config)) return *status;
  // The lines come through std::getline: unsynchronised, it reads whole
  // buffers instead of a character at a time.
  std::ios::sync_with_stdio(false);
  return ImportLinks(*OpenEngine(config, EngineAccess::Create), config, *call.in);
}

int ExportLinks(StorageEngine& engine, std::FILE* out) {
  size_t count = 0, batches = 0;
  try {
    const auto archive = engine.OpenArchive();
    archive->ExportAll([out, &count](const ArchivedLink& link) {
      WriteLine(out, ArchiveLine(link));
      ++count;
    });
    // After the links, so that an import has every batch's links first.
    engine.OpenBatches()->ExportAll([out, &batches](const StoredBatch& batch) {
      WriteLine(out, BatchArchiveLine(batch));
      ++batches;
    });
    // fwrite may only have filled the buffer; a full disk can show first when the rest is flushed,
    // and without this check a cut export would end with 0.
    if (std::fflush(out) != 0) throw StorageError("cannot write the export: " + std::string(std::strerror(errno)));
  } catch (const StorageError& error) {
    LogLine("export failed after " + std::to_string(count) + " links and " + std::to_string(batches) +
            " batches: " + OneLine(error.what()));
    return 1;
  }
  LogLine("exported " + std::to_string(count) + " links and " + std::to_string(batches) + " batches from " +
          engine.Description());
  return 0;
}

int ImportLinks(StorageEngine& engine, const RelayConfig& config, std::istream& in, size_t batchSize) {
  // The host lists the relay refuses new links by, read as it reads them.
  Takedowns takedowns;
  TakedownWatch lists(takedowns, nullptr, config.blocklistFiles);
  // Loaded before the database is opened for lines: with a list missing, links to listed hosts
  // would be let in.
  if (const std::string failure = lists.LoadAtStart(); !failure.empty()) {
    LogLine(failure + " (fix the file or leave out its --blocklist); nothing was imported");
    return 1;
  }
  const OwnHostSet ownHosts(config.OwnHosts());
  ImportTally tally;
  size_t lineNumber = 0;
  try {
    const auto archive = engine.OpenArchive();
    const auto batchStore = engine.OpenBatches();
    PendingBatch batch;
    std::vector<StoredBatch> records;
    std::string line;
    while (std::getline(in, line)) {
      // Counted before blank lines are skipped, so that the numbers told match those of the input
      // file.
      ++lineNumber;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      // Nothing here means that the line is no batch record, and it goes on to the link parser; a
      // batch record with a fault ends here and is not tried as a link.
      if (auto record = ParseBatchArchiveLine(line)) {
        if (auto* why = std::get_if<std::string>(&*record)) {
          ++tally.malformed;
          Report(lineNumber, "malformed, nothing of it written: " + *why);
          continue;
        }
        records.push_back(std::move(std::get<StoredBatch>(*record)));
        // Records have a limit of their own, much lower than that of links: a hundred at some 100
        // KB each are about 10 MB held at once.
        if (records.size() >= BatchRecordsPerTransaction) ImportPendingBatches(*batchStore, records, tally);
        continue;
      }
      auto parsed = ParseArchiveLine(line);
      if (auto* why = std::get_if<std::string>(&parsed)) {
        ++tally.malformed;
        Report(lineNumber, "malformed, nothing of it written: " + *why);
        continue;
      }
      ArchivedLink& link = std::get<ArchivedLink>(parsed);
      if (const auto refused = ImportedAddressRefusal(link.address, link.block.has_value(), ownHosts, takedowns)) {
        ++tally.refused;
        Report(lineNumber, "code " + link.code + ": " + *refused + ", nothing of it written");
        continue;
      }
      // `link` is moved from here, so its code and address must be read before this line.
      batch.links.push_back(std::move(link));
      batch.lineNumbers.push_back(lineNumber);
      if (batch.links.size() >= batchSize) ImportPending(*archive, batch, tally);
    }
    // Writes what did not fill a buffer. With 45000 good links and a batchSize of 20000, the loop
    // writes two batches and this call the last 5000.
    ImportPending(*archive, batch, tally);
    ImportPendingBatches(*batchStore, records, tally);
  } catch (const StorageError& error) {
    // This is the last line read. The links and records still waiting in the buffers are not
    // written, so lines before this number can be missing too.
    LogLine("import stopped at line " + std::to_string(lineNumber) + ", the batches before it are imported: " +
            OneLine(error.what()));
    return 1;
  }
  LogLine("imported " + std::to_string(tally.imported) + " links into " + engine.Description() + "; " +
          std::to_string(tally.identical) + " there already, " + std::to_string(tally.taken) + " taken, " +
          std::to_string(tally.malformed) + " malformed, " + std::to_string(tally.refused) + " refused; " +
          std::to_string(tally.batches) + " batches imported, " + std::to_string(tally.batchesThere) +
          " there already");
  // Links and records that were there already do not count against the import, so lines can be
  // imported again without a failure status.
  return tally.taken == 0 && tally.malformed == 0 && tally.refused == 0 ? 0 : 1;
}
