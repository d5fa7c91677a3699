#include "storage/sqlite/sqlite_link_store.h"

#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_write_lock.h"

namespace {

constexpr const char* FindAddressSql = "SELECT address FROM links WHERE code = ?1";
constexpr const char* FindCodeSql = "SELECT code FROM links WHERE type = ?1 AND address = ?2 AND shared = 1";
constexpr const char* FindLinkSql =
    "SELECT code, type, address, created, expires, max_visits, end_visits, visits_used_up FROM links WHERE code = ?1";
constexpr const char* FindTargetSql = "SELECT address, expires, max_visits FROM links WHERE code = ?1";
// A visit of a link with a limit, taken in a write transaction: of relay
// processes racing for its last visit, one at a time holds the file, and
// the next finds the limit reached.
constexpr const char* TakeVisitSql = R"sql(
    UPDATE links SET end_visits = end_visits + 1,
                     visits_used_up = CASE WHEN end_visits + 1 >= max_visits THEN unixepoch() ELSE visits_used_up END
    WHERE code = ?1 AND end_visits < max_visits AND (expires IS NULL OR expires > unixepoch()))sql";
constexpr const char* EndStateSql = R"sql(
    SELECT address, coalesce(end_visits < max_visits, 1) AND coalesce(expires > unixepoch(), 1), max_visits IS NOT NULL
    FROM links WHERE code = ?1)sql";
// A code that differs only in case from a stored one is taken when either
// is named; the writer is alone in the file, so the check and the insert
// see the same rows.
constexpr const char* InsertSql = R"sql(
    INSERT INTO links(code, type, address, creator, named, shared, expires, max_visits)
    SELECT ?1, ?2, ?3, nullif(?4, ''), ?5, ?6, CAST(nullif(?7, '') AS INTEGER), CAST(nullif(?8, '') AS INTEGER)
    WHERE NOT EXISTS (SELECT 1 FROM links WHERE lower(code) = lower(?1) AND (?5 = '1' OR named = 1)))sql";
constexpr const char* CountSql = "SELECT coalesce(max(id), 0) FROM links";
constexpr const char* ProbeSql =
    "INSERT INTO write_probe(id, written) VALUES (1, unixepoch()) "
    "ON CONFLICT(id) DO UPDATE SET written = excluded.written";

}  // namespace

struct SqliteLinkStore::Connection {
  explicit Connection(const std::string& path)
      : db(path),
        findAddress(db.handle(), FindAddressSql),
        findCode(db.handle(), FindCodeSql),
        findLink(db.handle(), FindLinkSql),
        findTarget(db.handle(), FindTargetSql),
        endState(db.handle(), EndStateSql),
        count(db.handle(), CountSql) {}

  SqliteConnection db;
  SqliteStatement findAddress;
  SqliteStatement findCode;
  SqliteStatement findLink;
  SqliteStatement findTarget;
  SqliteStatement endState;
  SqliteStatement count;
  std::unique_ptr<SqliteStatement> insert;     // the writer's only
  std::unique_ptr<SqliteStatement> takeVisit;  // the visitor's only
};

// A reader connection borrowed for one query and handed back afterwards.
class SqliteLinkStore::ReaderLease {
 public:
  explicit ReaderLease(SqliteLinkStore& store) : store_(store) {
    {
      std::lock_guard lock(store_.readersMutex_);
      if (!store_.idleReaders_.empty()) {
        connection_ = std::move(store_.idleReaders_.back());
        store_.idleReaders_.pop_back();
      }
    }
    if (!connection_) connection_ = store_.OpenConnection();
  }
  ~ReaderLease() {
    std::lock_guard lock(store_.readersMutex_);
    store_.idleReaders_.push_back(std::move(connection_));
  }
  Connection* operator->() const { return connection_.get(); }

 private:
  SqliteLinkStore& store_;
  std::unique_ptr<Connection> connection_;
};

SqliteLinkStore::SqliteLinkStore(const std::string& path, SyncMode syncMode) : path_(path), syncMode_(syncMode) {
  writer_ = OpenConnection();
  writer_->insert = std::make_unique<SqliteStatement>(writer_->db.handle(), InsertSql);
  fileWriteLock_ = SqliteWriteLock(path_);
  inserts_ =
      std::make_unique<InsertQueue>([this](const std::vector<const StoredLink*>& links) { return WriteGroup(links); });
  visits_ = std::make_unique<VisitWrites>(
      [this](const std::vector<const std::string*>& codes) { return TakeVisits(codes); });
}

SqliteLinkStore::~SqliteLinkStore() = default;

std::unique_ptr<SqliteLinkStore::Connection> SqliteLinkStore::OpenConnection() const {
  auto connection = std::make_unique<Connection>(path_);
  connection->db.SetSyncMode(syncMode_);
  return connection;
}

std::optional<std::string> SqliteLinkStore::FindAddressByCode(const std::string& code) {
  ReaderLease reader(*this);
  return reader->findAddress.QueryText({code});
}

std::optional<std::string> SqliteLinkStore::FindCodeByTypeAndAddress(const std::string& type,
                                                                     const std::string& address) {
  ReaderLease reader(*this);
  return reader->findCode.QueryText({type, address});
}

std::optional<LinkRecord> SqliteLinkStore::FindLink(const std::string& code) {
  ReaderLease reader(*this);
  std::optional<LinkRecord> found;
  reader->findLink.ForEachRow({code}, [&found](sqlite3_stmt* row) {
    found = LinkRecord{ColumnText(row, 0),
                       ColumnText(row, 1),
                       ColumnText(row, 2),
                       std::chrono::sys_seconds(std::chrono::seconds(sqlite3_column_int64(row, 3))),
                       {TimeOfEpochText(ColumnText(row, 4)), CountOfText(ColumnText(row, 5))},
                       {static_cast<std::uint32_t>(sqlite3_column_int64(row, 6)), TimeOfEpochText(ColumnText(row, 7))}};
  });
  return found;
}

std::optional<LinkStore::Target> SqliteLinkStore::FindTarget(const std::string& code) {
  ReaderLease reader(*this);
  std::optional<Target> found;
  reader->findTarget.ForEachRow({code}, [&found](sqlite3_stmt* row) {
    found = Target{ColumnText(row, 0), {TimeOfEpochText(ColumnText(row, 1)), CountOfText(ColumnText(row, 2))}};
  });
  return found;
}

// What EndStateSql found of a link: its address, whether it leads there
// now, and whether it has a limit on its visits.
struct SqliteLinkStore::EndState {
  std::string address;
  bool leads;
  bool limited;
};

std::optional<SqliteLinkStore::EndState> SqliteLinkStore::ReadEndState(SqliteStatement& statement,
                                                                       const std::string& code) {
  std::optional<EndState> found;
  statement.ForEachRow({code}, [&found](sqlite3_stmt* row) {
    found = EndState{ColumnText(row, 0), sqlite3_column_int(row, 1) != 0, sqlite3_column_int(row, 2) != 0};
  });
  return found;
}

EndingVisit SqliteLinkStore::VisitEnding(const std::string& code, bool count) {
  std::optional<EndState> state;
  if (!count) {
    ReaderLease reader(*this);
    state = ReadEndState(reader->endState, code);
  } else {
    state = visits_->Write(code);
  }
  if (!state) return {};
  if (!state->leads) return {EndingVisit::Outcome::Ended, ""};
  return {EndingVisit::Outcome::Leads, std::move(state->address)};
}

std::vector<std::optional<SqliteLinkStore::EndState>> SqliteLinkStore::TakeVisits(
    const std::vector<const std::string*>& codes) {
  if (!visitor_) {
    visitor_ = OpenConnection();
    visitor_->takeVisit = std::make_unique<SqliteStatement>(visitor_->db.handle(), TakeVisitSql);
  }
  const std::lock_guard fileLock(*fileWriteLock_);
  // In order, within one transaction: of visits of one link, each sees
  // the counts of those before it.
  return InTransaction(visitor_->db, "BEGIN IMMEDIATE", [&] {
    std::vector<std::optional<EndState>> states;
    states.reserve(codes.size());
    for (const std::string* code : codes) {
      const int rc = visitor_->takeVisit->Execute({*code});
      if (rc != SQLITE_DONE) ThrowSqliteError(rc, std::string("cannot count a visit: ") + sqlite3_errstr(rc));
      const bool taken = sqlite3_changes(visitor_->db.handle()) == 1;
      std::optional<EndState> state = ReadEndState(visitor_->endState, *code);
      if (state && state->limited) state->leads = taken;
      states.push_back(std::move(state));
    }
    return states;
  });
}

std::uint64_t SqliteLinkStore::CountLinks() {
  ReaderLease reader(*this);
  const auto highest = reader->count.QueryText({});
  return highest ? std::stoull(*highest) : 0;
}

struct SqliteLinkStore::Prober {
  explicit Prober(const std::string& path) : db(path), write(db.handle(), ProbeSql) {}

  SqliteConnection db;
  SqliteStatement write;
};

void SqliteLinkStore::ProbeWrite() {
  std::lock_guard lock(proberMutex_);
  try {
    if (!prober_) {
      prober_ = std::make_unique<Prober>(path_);
      prober_->db.SetSyncMode(syncMode_);
    }
    const std::lock_guard fileLock(*fileWriteLock_);
    const int rc = prober_->write.Execute({});
    if (rc != SQLITE_DONE) ThrowSqliteError(rc, std::string("write probe failed: ") + sqlite3_errstr(rc));
  } catch (const StorageError&) {
    prober_.reset();
    throw;
  }
}

InsertResult SqliteLinkStore::Insert(const StoredLink& link) { return inserts_->Insert({&link, 1}).front(); }

std::vector<InsertResult> SqliteLinkStore::InsertBatch(const std::vector<StoredLink>& links) {
  if (links.empty()) return {};
  return inserts_->Insert(links);
}

std::vector<InsertResult> SqliteLinkStore::WriteGroup(const std::vector<const StoredLink*>& links) {
  const std::lock_guard fileLock(*fileWriteLock_);
  // IMMEDIATE takes the write lock at once, waiting for other relay
  // processes through the busy timeout rather than failing at COMMIT.
  return InTransaction(writer_->db, "BEGIN IMMEDIATE", [&] {
    std::vector<InsertResult> results;
    results.reserve(links.size());
    for (const StoredLink* link : links) results.push_back(InsertOne(*link));
    return results;
  });
}

// Within the group's transaction: a unique-index conflict fails only this
// statement, and the pair lookup sees rows inserted earlier in the group.
InsertResult SqliteLinkStore::InsertOne(const StoredLink& link) {
  const int rc = writer_->insert->Execute(
      {link.code, link.type, link.address, link.creator, link.named ? "1" : "0", link.shared() ? "1" : "0",
       EpochText(link.end.expires), CountText(link.end.maxVisits)});
  if (rc == SQLITE_DONE && sqlite3_changes(writer_->db.handle()) == 1) return {InsertResult::Outcome::Inserted, ""};
  if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT_UNIQUE) {
    ThrowSqliteError(rc, std::string("cannot insert link: ") + sqlite3_errstr(rc));
  }
  // No row changed: a name's other case, or a deleted link's code that the
  // trigger skips, holds the code.
  if (!link.shared()) return {InsertResult::Outcome::CodeTaken, ""};
  // Within the transaction, a pair that is there now was the conflict.
  if (auto code = writer_->findCode.QueryText({link.type, link.address})) {
    return {InsertResult::Outcome::AddressTaken, std::move(*code)};
  }
  return {InsertResult::Outcome::CodeTaken, ""};
}
