// The links of one SQLite file as an archive: the export reads inside one
// read transaction (a WAL snapshot, so relays keep writing meanwhile), the
// import writes each batch in one write transaction.
#pragma once

#include <memory>
#include <string>

#include "storage/link_archive.h"
#include "storage/sqlite/sqlite_connection.h"

class SqliteLinkArchive : public LinkArchive {
 public:
  // Over a file whose schema is prepared (OpenSqliteEngine does it); a
  // read-only archive exports and fails every import.
  explicit SqliteLinkArchive(const std::string& path, SqliteOpening opening = SqliteOpening::ReadWrite);
  ~SqliteLinkArchive() override;

  void ExportAll(const std::function<void(const ArchivedLink&)>& each) override;
  std::vector<ImportResult> ImportBatch(const std::vector<ArchivedLink>& links) override;

 private:
  struct Statements;
  ImportResult ImportOne(const ArchivedLink& link);

  std::unique_ptr<SqliteConnection> db_;
  std::unique_ptr<Statements> statements_;
};
