// Visit counts in the relay's PostgreSQL database, beside its links and
// shared by every relay on it: one row per link and day in
// visits(code, day, count).
#pragma once

#include <string>

#include "storage/postgres/postgres_pool.h"
#include "storage/visit_store.h"

class PostgresVisitStore : public VisitStore {
 public:
  // Over the database at `uri` (libpq's syntax), whose schema is prepared
  // (OpenPostgresEngine does it); keeps at most `connections` open.
  PostgresVisitStore(const std::string& uri, size_t connections);
  ~PostgresVisitStore() override;

  // One statement for all the counts, so one transaction, committed before
  // it returns. A write that a lost connection cut off is tried once more,
  // on a new connection: counts whose commit went through just before the
  // cut are then counted twice, which beats dropping a second of them.
  void AddVisits(const std::vector<VisitCount>& counts) override;
  LinkVisits ReadVisits(const std::string& code, std::chrono::sys_days from) override;
  std::vector<LinkVisits> ReadVisitsOfCodes(const std::vector<std::string>& codes, std::chrono::sys_days from) override;

 private:
  std::string uri_;
  std::string printableUri_;
  PostgresPool pool_;
};
