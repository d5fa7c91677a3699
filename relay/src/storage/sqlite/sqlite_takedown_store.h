// Blocks and reports in the SQLite file of the links, for the relay and
// for the operator's commands run beside it on the same file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "storage/sqlite/sqlite_connection.h"
#include "storage/takedown_store.h"

class SqliteTakedownStore : public TakedownStore {
 public:
  // Over a file whose schema is prepared (OpenSqliteEngine does it); a
  // read-only store answers the lists and fails every change.
  explicit SqliteTakedownStore(const std::string& path, SqliteOpening opening = SqliteOpening::ReadWrite);

  std::int64_t BlockGeneration() override;
  std::vector<ActiveBlock> ActiveBlocks() override;
  BlockChange Block(const std::vector<std::string>& codes, const std::string& reason) override;
  BlockChange Unblock(const std::vector<std::string>& codes) override;
  ReportReceipt AddReport(const NewReport& report, const ReportLimits& limits) override;
  void ForEachReport(bool all, const std::function<void(const AbuseReport&)>& each) override;
  std::optional<LinkListing> Show(const std::string& code) override;
  std::vector<LinkListing> Find(const std::vector<std::string>& texts, const ListingPage& page) override;
  std::vector<LinkListing> FindHost(const std::vector<std::string>& hosts, bool under, const ListingPage& page) override;
  std::vector<LinkListing> Recent(std::size_t count) override;
  std::optional<CreatorMark> CreatorOf(const std::string& code) override;
  std::int64_t CountByCreator(const std::string& mark) override;
  std::vector<LinkListing> ByCreator(const std::string& mark, const ListingPage& page) override;
  BlockChange BlockByCreator(const std::string& mark, const std::string& reason) override;
  std::int64_t ClearCreatorMarks(std::chrono::sys_seconds before) override;
  std::string CreatorSecret(const std::string& proposed) override;
  DeleteChange Delete(const std::vector<std::string>& codes) override;
  std::vector<std::string> DeletedCodes() override;
  std::vector<LinkAddress> LinksActiveSince(std::chrono::sys_seconds since, const std::string& sinceDay) override;
  std::vector<AbuseReport> ReportsOf(const std::string& code) override;
  std::int64_t CloseReports(const std::vector<std::string>& codes) override;
  TakedownCounts Counts(std::chrono::sys_seconds dayStart, std::chrono::sys_seconds hourStart,
                        const std::string& day) override;
  std::vector<NameTally> TopHostsSince(std::chrono::sys_seconds since, std::size_t limit) override;
  std::vector<NameTally> TopCreatorsSince(std::chrono::sys_seconds since, std::size_t limit) override;

 private:
  // Runs `change` for each code that `codesOf` reads, both between BEGIN
  // IMMEDIATE and COMMIT; the caller holds mutex_.
  template <class Codes, class Change>
  BlockChange ChangeBlocks(const Codes& codesOf, const Change& change);
  BlockChange BlockCodes(const std::function<std::vector<std::string>()>& codesOf, const std::string& reason);
  // Runs `sql` as one write under the file's lock; answers the rows changed.
  std::int64_t Write(const char* sql, std::initializer_list<std::string_view> parameters, const char* what);
  std::vector<LinkListing> List(const char* sql, std::initializer_list<std::string_view> parameters);

  std::shared_ptr<std::mutex> fileWriteLock_;
  // Polled once a second and written seldom: one connection is plenty.
  std::mutex mutex_;
  SqliteConnection db_;
};
