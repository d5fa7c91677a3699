/*
 * Stores batches as rows of one table, with creation times crossing the connection as whole epoch
 * seconds in text. Single-row work and expiry go through the pool's Run with statements named in
 * Statements, while export and bulk import each hold one leased connection for their whole length.
 */
#include "storage/postgres/postgres_batch_store.h"

#include <set>

#include "storage/epoch_text.h"
#include "storage/postgres/connection_uri.h"

namespace {

constexpr PostgresStatement InsertBatch{
    "insert_batch",
    "INSERT INTO batches (id, created, content) VALUES ($1, to_timestamp($2::bigint), $3) ON CONFLICT (id) DO NOTHING",
    3};
constexpr PostgresStatement FindBatch{
    "find_batch", "SELECT extract(epoch FROM created)::bigint, content FROM batches WHERE id = $1", 1};
// A bare DELETE returns no rows, and RunPrepared answers only the first column of the first row,
// so the count is selected around it. A batch created exactly at the cutoff stays.
constexpr PostgresStatement DropBatches{"drop_batches",
                                        "WITH dropped AS (DELETE FROM batches WHERE created < to_timestamp($1::bigint) "
                                        "RETURNING 1) SELECT count(*) FROM dropped",
                                        1};
// unnest pairs the three lists by position. RETURNING yields only ids inserted by this run, not
// those skipped as conflicts.
constexpr PostgresStatement ImportBatches{
    "import_batches",
    "INSERT INTO batches (id, created, content) "
    "SELECT i, to_timestamp(s::bigint), c FROM unnest($1::text[], $2::text[], $3::text[]) AS x(i, s, c) "
    "ON CONFLICT (id) DO NOTHING RETURNING id",
    3, PostgresStatement::Parameters::TextLists};
// A statement missing here is not prepared on the pool's connections, and running it by name
// fails.
constexpr PostgresStatement Statements[] = {InsertBatch, FindBatch, DropBatches, ImportBatches};

constexpr const char* DeclareSql =
    "DECLARE batch_archive NO SCROLL CURSOR FOR "
    "SELECT id, extract(epoch FROM created)::bigint, content FROM batches ORDER BY created, id";
constexpr const char* FetchSql = "FETCH 100 FROM batch_archive";

}  // namespace

// The pool's callback reads both strings through `this`, so they must stay declared before pool_.
PostgresBatchStore::PostgresBatchStore(const std::string& uri, size_t connections)
    : uri_(uri),
      printableUri_(PrintableConnectionUri(uri)),
      pool_([this] { return ConnectPrepared(uri_, printableUri_, Statements); }, connections, PoolWaitLimit) {}

PostgresBatchStore::~PostgresBatchStore() = default;

void PostgresBatchStore::Insert(const StoredBatch& batch) {
  const std::string created = EpochText(batch.created);
  pool_.Run([&](PostgresConnection& connection) {
    return connection.RunPrepared(InsertBatch.name, {batch.id, created, batch.content});
  });
}

std::optional<StoredBatch> PostgresBatchStore::Find(const std::string& id) {
  const auto rows =
      pool_.Run([&](PostgresConnection& connection) { return connection.RunPreparedRows(FindBatch.name, {id}); });
  if (rows.empty()) return std::nullopt;
  return StoredBatch{id, TimeOfEpoch(rows[0][0]), rows[0][1]};
}

std::int64_t PostgresBatchStore::DropCreatedBefore(std::chrono::sys_seconds before) {
  const std::string seconds = EpochText(before);
  return std::stoll(pool_.Run([&](PostgresConnection& connection) {
                      return connection.RunPrepared(DropBatches.name, {seconds});
                    }).value_or("0"));
}

void PostgresBatchStore::ExportAll(const std::function<void(const StoredBatch&)>& each) {
  PostgresPool::Lease connection = pool_.Acquire();
  InTransaction(*connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    connection->Execute(DeclareSql);
    for (;;) {
      // The cursor lives only inside this transaction. With 250 batches the fetches bring 100,
      // 100, 50 and then none, which ends the loop.
      const auto rows = connection->QueryRows(FetchSql);
      if (rows.empty()) break;
      for (const auto& row : rows) each(StoredBatch{row[0], TimeOfEpoch(row[1]), row[2]});
    }
  });
}

std::vector<bool> PostgresBatchStore::Import(const std::vector<StoredBatch>& batches) {
  if (batches.empty()) return {};
  std::vector<std::string> times;
  for (const StoredBatch& batch : batches) times.push_back(EpochText(batch.created));
  // `created` holds views into `times`, which must not grow or change from here on.
  std::vector<std::string_view> ids, created(times.begin(), times.end()), contents;
  for (const StoredBatch& batch : batches) {
    ids.push_back(batch.id);
    contents.push_back(batch.content);
  }
  std::set<std::string> stored;
  // Leased rather than given to Run, which may repeat its work: a second run would return no ids
  // for rows the first had stored.
  PostgresPool::Lease connection = pool_.Acquire();
  for (const auto& row : connection->RunPreparedWithLists(ImportBatches.name, {ids, created, contents})) {
    stored.insert(row[0]);
  }
  std::vector<bool> answers;
  // Erasing lets a repeated id count once: for a, a, b with b already in the table, the answers
  // are true, false, false.
  for (const StoredBatch& batch : batches) answers.push_back(stored.erase(batch.id) == 1);
  return answers;
}
