// The links of a PostgreSQL database as an archive: the export reads
// through a cursor inside one REPEATABLE READ transaction (one snapshot
// while relays keep writing), the import sends each batch as arrays in a
// few statements of one transaction.
#pragma once

#include <memory>
#include <string>

#include "storage/link_archive.h"

class PostgresConnection;

class PostgresLinkArchive : public LinkArchive {
 public:
  // Connects to the database at `uri`, whose schema is prepared
  // (OpenPostgresEngine does it).
  explicit PostgresLinkArchive(const std::string& uri);
  ~PostgresLinkArchive() override;

  void ExportAll(const std::function<void(const ArchivedLink&)>& each) override;
  std::vector<ImportResult> ImportBatch(const std::vector<ArchivedLink>& links) override;

 private:
  std::unique_ptr<PostgresConnection> connection_;
};
