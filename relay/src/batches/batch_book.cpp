/*
 * Stores each bulk post as one record and joins it with visit figures when it is shown. Keep turns
 * the answered lines into a BatchRecord and stores its JSON; Find parses that back and reads the
 * visits of all codes in one call. A storage failure in Keep costs only the id, while in Find it
 * reaches the caller.
 */
#include "batches/batch_book.h"

#include "batches/batch_id.h"
#include "core/gbk_to_utf8.h"
#include "core/relay_log.h"
#include "service/link_details.h"

BatchBook::BatchBook(BatchStore& store, VisitCounting* visits)
    : store_(store), visits_(visits), keepFailures_("batches not kept", LogLine) {}

std::optional<std::string> BatchBook::Keep(const std::string& type, const std::vector<ShortenedLine>& lines,
                                           const std::vector<std::string>& codes, std::chrono::sys_seconds now) {
  BatchRecord record{MintBatchId(), now, type, {}};
  record.lines.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const ShortenedLine& line = lines[i];
    if (line.link.ok()) {
      // `codes` may be shorter than `lines`; a line without a code gets "" and shows no visits
      // later.
      record.lines.push_back({line.url, line.name, line.link.value(), i < codes.size() ? codes[i] : "", ""});
    } else {
      record.lines.push_back({line.url, line.name, "", "", RefusalText(line.link.refusal())});
    }
  }
  const auto failureNow = FailureRunLog::Clock::now();
  try {
    store_.Insert({record.id, record.created, BatchContent(record)});
    keepFailures_.Ended(failureNow);
    return record.id;
  } catch (const StorageError& error) {
    keepFailures_.Occurred(OneLine(error.what()), failureNow);
    return std::nullopt;
  }
}

std::optional<BatchFigures> BatchBook::Find(const std::string& id, std::chrono::sys_days today) {
  const std::optional<StoredBatch> stored = store_.Find(id);
  if (!stored) return std::nullopt;
  auto record = ParseBatchContent(stored->id, stored->created, stored->content);
  // Thrown rather than answered with nothing, which would look like an unknown id.
  if (!record) throw StorageDamaged("the record of batch " + id + " is unreadable");
  std::vector<std::string> codes;
  // Maps each code back to its line: with codes "a", "" and "b", it holds 0 and 2, so read[1]
  // lands in visits[2].
  std::vector<size_t> lineOfCode;
  for (size_t i = 0; i < record->lines.size(); ++i) {
    if (record->lines[i].code.empty()) continue;
    codes.push_back(record->lines[i].code);
    lineOfCode.push_back(i);
  }
  // Taken before the record is moved from on the next line.
  const size_t lineCount = record->lines.size();
  BatchFigures figures{std::move(*record), std::vector<LinkVisits>(lineCount), today};
  if (visits_ != nullptr && !codes.empty()) {
    std::vector<LinkVisits> read = visits_->Read(codes, FirstChartDay(today));
    for (size_t i = 0; i < read.size(); ++i) figures.visits[lineOfCode[i]] = std::move(read[i]);
  }
  return figures;
}
