// Visit counts in the relay's SQLite file, beside its links: one row per
// link and day in visits(code, day, count), day as "YYYY-MM-DD".
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "storage/sync_mode.h"
#include "storage/visit_store.h"

class SqliteVisitStore : public VisitStore {
 public:
  // Over a file whose schema is prepared (OpenSqliteEngine does it).
  SqliteVisitStore(const std::string& path, SyncMode syncMode);
  ~SqliteVisitStore() override;

  void AddVisits(const std::vector<VisitCount>& counts) override;
  LinkVisits ReadVisits(const std::string& code, std::chrono::sys_days from) override;
  std::vector<LinkVisits> ReadVisitsOfCodes(const std::vector<std::string>& codes, std::chrono::sys_days from) override;

 private:
  struct Writer;
  struct Reader;

  // The flusher writes once a second and pages read now and then: one
  // connection for each side is plenty.
  std::mutex writerMutex_;
  std::unique_ptr<Writer> writer_;
  std::shared_ptr<std::mutex> fileWriteLock_;  // SqliteWriteLock
  std::mutex readerMutex_;
  std::unique_ptr<Reader> reader_;
};
