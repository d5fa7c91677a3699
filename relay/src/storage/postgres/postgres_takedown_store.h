// Blocks and reports in the PostgreSQL database of the links, shared by
// every relay on it and by the operator's commands.
#pragma once

#include <string>

#include "storage/postgres/postgres_pool.h"
#include "storage/takedown_store.h"

// Holds no block or report in memory: its fields are the two connection strings and the pool, so
// what another relay or a command commits is there for the next call that reads it.
class PostgresTakedownStore : public TakedownStore {
 public:
  // The schema must be prepared (OpenPostgresEngine does it); keeps at
  // most `connections` connections open.
  PostgresTakedownStore(const std::string& uri, size_t connections);

  std::int64_t BlockGeneration() override;
  std::vector<ActiveBlock> ActiveBlocks() override;
  BlockChange Block(const std::vector<std::string>& codes, const std::string& reason) override;
  BlockChange Unblock(const std::vector<std::string>& codes) override;
  ReportReceipt AddReport(const NewReport& report, const ReportLimits& limits) override;
  // Hands reports over one at a time through a callback, where ReportsOf returns a vector; a
  // caller that wants to keep a report after `each` returns should copy it.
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
  // The bound comes twice, as a second and as day text, and nothing in the signature ties the two,
  // so the caller has to derive both from one moment.
  std::vector<LinkAddress> LinksActiveSince(std::chrono::sys_seconds since, const std::string& sinceDay) override;
  std::vector<AbuseReport> ReportsOf(const std::string& code) override;
  std::int64_t CloseReports(const std::vector<std::string>& codes) override;
  TakedownCounts Counts(std::chrono::sys_seconds dayStart, std::chrono::sys_seconds hourStart,
                        const std::string& day) override;
  std::vector<NameTally> TopHostsSince(std::chrono::sys_seconds since, std::size_t limit) override;
  std::vector<NameTally> TopCreatorsSince(std::chrono::sys_seconds since, std::size_t limit) override;

 private:
  // Runs `change` for each code that `codesOf` reads on the connection,
  // all in one transaction.
  template <class Codes, class Change>
  BlockChange ChangeBlocks(const Codes& codesOf, const Change& change);
  // `codesOf` is a template parameter so that a ready list and a query on the connection can both
  // supply the codes.
  template <class Codes>
  BlockChange BlockCodes(const Codes& codesOf, const std::string& reason);

  std::string uri_;
  std::string printableUri_;
  // Declared last, so it is built after both strings and destroyed before them: a connect function
  // that reads them, like the one in PostgresVisitStore, finds them alive.
  PostgresPool pool_;
};
