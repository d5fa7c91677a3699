/*
 * Puts the same disturbances on two storages: failing commits, inserts refused by a trigger, a
 * held write lock, and a check for open read transactions. The SQLite side works on the file and
 * its in-process lock, the Postgres side through SQL on the test database. A write hold ends when
 * its last copy goes, while a commit fault is switched by Fail.
 */
#include "store_engines.h"

#include <mutex>

#include "failing_sqlite_writes.h"
#include "storage/postgres/postgres_connection.h"
#include "storage/postgres/postgres_engine.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_engine.h"
#include "storage/sqlite/sqlite_write_lock.h"

namespace {

class FailingFile : public CommitFault {
 public:
  void Fail(bool failing) override { writes_.Fail(failing); }

 private:
  FailingSqliteWrites writes_;
};

// The trigger is deferred, so an INSERT into links succeeds and the exception comes at COMMIT. A
// second object on the same database would collide with the function's name.
class FailingConstraint : public CommitFault {
 public:
  explicit FailingConstraint(std::string database) : database_(std::move(database)) {
    SharedPostgres()->Query(database_,
                            "CREATE FUNCTION fail_commit() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION 'commit refused'; END $$;");
  }
  // Postgres refuses to create a trigger twice or drop a missing one, so calls must alternate,
  // beginning with true.
  void Fail(bool failing) override {
    SharedPostgres()->Query(database_,
                            failing ? "CREATE CONSTRAINT TRIGGER fail_commit AFTER INSERT ON links "
                                      "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION fail_commit();"
                                    : "DROP TRIGGER fail_commit ON links;");
  }

 private:
  std::string database_;
};

// A URI ending in /relay_3 gives relay_3.
std::string DatabaseOf(const std::string& uri) { return uri.substr(uri.rfind('/') + 1); }

}  // namespace

void SqliteStorage::RefuseInserts(const std::string& table, const std::string& condition) const {
  // ABORT undoes the failing statement and leaves the transaction open with its earlier rows.
  const std::string sql = "CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table + " WHEN " + condition +
                          " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  SqliteConnection(path).ExecuteScript(sql.c_str());
}

// RETURN NEW matters: a BEFORE trigger that returned NULL would drop the row silently. Unlike
// SQLite's ABORT, the exception fails the whole transaction.
void PostgresStorage::RefuseInserts(const std::string& table, const std::string& condition) const {
  const std::string function = "refuse_" + table;
  SharedPostgres()->Query(DatabaseOf(uri), "CREATE FUNCTION " + function +
                                               "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF " + condition +
                                               " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$; " +
                                               "CREATE TRIGGER " + function + " BEFORE INSERT ON " + table +
                                               " FOR EACH ROW EXECUTE FUNCTION " + function + "();");
}

void SqliteStorage::Execute(const std::string& sql) const { SqliteConnection(path).ExecuteScript(sql.c_str()); }

bool SqliteStorage::SomeoneReads() const {
  SqliteConnection probe(path);
  // A write, so that the log holds a frame a reader's snapshot may need.
  probe.ExecuteScript("CREATE TABLE IF NOT EXISTS test_probe (n INTEGER); INSERT INTO test_probe VALUES (1);");
  // With no timeout a reader makes the checkpoint report busy instead of waiting for it.
  sqlite3_busy_timeout(probe.handle(), 0);
  return probe.QueryPragma("PRAGMA wal_checkpoint(TRUNCATE)") != "0";
}

void PostgresStorage::Execute(const std::string& sql) const { SharedPostgres()->Query(DatabaseOf(uri), sql); }

bool PostgresStorage::SomeoneReads() const {
  // A session in the midst of a statement is active, and not counted.
  return SharedPostgres()->Query(DatabaseOf(uri), "SELECT count(*) FROM pg_stat_activity WHERE datname = '" +
                                                      DatabaseOf(uri) + "' AND state = 'idle in transaction'") != "0";
}

std::unique_ptr<CommitFault> SqliteStorage::FailCommits() const { return std::make_unique<FailingFile>(); }

WriteHold SqliteStorage::HoldWrites() const {
  std::shared_ptr<std::mutex> lock = SqliteWriteLock(path);
  lock->lock();
  // The deleter's copy keeps the mutex alive. A std::mutex must be unlocked by the thread that
  // locked it, so the last copy has to go there.
  return WriteHold(lock.get(), [lock](void*) { lock->unlock(); });
}

std::unique_ptr<CommitFault> PostgresStorage::FailCommits() const {
  return std::make_unique<FailingConstraint>(DatabaseOf(uri));
}

WriteHold PostgresStorage::HoldWrites() const {
  auto holder = std::make_shared<PostgresConnection>(uri, "the test's lock holder");
  // EXCLUSIVE stops writers while plain SELECTs go on; the lock lasts until the deleter's COMMIT.
  holder->Execute("BEGIN; LOCK TABLE links IN EXCLUSIVE MODE");
  return WriteHold(holder.get(), [holder](void*) { holder->Execute("COMMIT"); });
}

std::unique_ptr<StorageEngine> SqliteStorage::Engine() const {
  return OpenSqliteEngine(path, SyncMode::Full, EngineAccess::Create);
}

std::unique_ptr<StorageEngine> PostgresStorage::Engine(size_t connections) const {
  return OpenPostgresEngine(uri, connections, EngineAccess::Create);
}
