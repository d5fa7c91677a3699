#include "storage/sqlite/sqlite_schema.h"

#include "core/relay_log.h"
#include "storage/sqlite/sqlite_connection.h"

namespace {

struct Migration {
  int version;  // what the file is at after `sql`
  const char* sql;
};

// Each step runs once, in order, in the same transaction as the version's
// update; the numbers are those of the PostgreSQL schema's steps. A later
// change of the schema is a new row here. Files made before the version
// was kept have the tables of the first three steps already, which is why
// each of those creates only what is missing.
constexpr Migration Migrations[] = {
    {1, R"sql(
      CREATE TABLE IF NOT EXISTS links (
        id INTEGER PRIMARY KEY,
        code TEXT NOT NULL,
        type TEXT NOT NULL,
        address TEXT NOT NULL,
        created INTEGER NOT NULL DEFAULT (unixepoch())
      );
      CREATE UNIQUE INDEX IF NOT EXISTS links_by_code ON links(code);
      CREATE UNIQUE INDEX IF NOT EXISTS links_by_type_address ON links(type, address);
    )sql"},
    // One row that the relay's write probe rewrites: proof that the file
    // takes writes, leaving no link behind.
    {2, R"sql(
      CREATE TABLE IF NOT EXISTS write_probe (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        written INTEGER NOT NULL
      );
    )sql"},
    // Visits of each link per UTC day; nothing about the visitors.
    {3, R"sql(
      CREATE TABLE IF NOT EXISTS visits (
        code TEXT NOT NULL,
        day TEXT NOT NULL,
        count INTEGER NOT NULL,
        PRIMARY KEY (code, day)
      ) WITHOUT ROWID;
    )sql"},
    // Links taken down by the operator, reports of abuse from the public,
    // and the counter of changes to the blocks that every relay polls.
    {4, R"sql(
      CREATE TABLE IF NOT EXISTS blocks (
        code TEXT PRIMARY KEY,
        reason TEXT NOT NULL,
        blocked INTEGER NOT NULL DEFAULT (unixepoch()),
        lifted INTEGER
      );
      CREATE TABLE IF NOT EXISTS reports (
        id INTEGER PRIMARY KEY,
        code TEXT NOT NULL,
        reason TEXT NOT NULL,
        contact TEXT NOT NULL,
        received INTEGER NOT NULL DEFAULT (unixepoch()),
        closed INTEGER
      );
      CREATE INDEX IF NOT EXISTS open_reports_by_code ON reports(code) WHERE closed IS NULL;
      CREATE TABLE IF NOT EXISTS block_generation (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        generation INTEGER NOT NULL
      );
      INSERT OR IGNORE INTO block_generation(id, generation) VALUES (1, 0);
    )sql"},
    // Who made a link, as a keyed hash of the client that names no one:
    // NULL where none was kept, '' once cleared. The secret is made once
    // by the first relay, so that every relay of the file marks alike.
    {5, R"sql(
      ALTER TABLE links ADD COLUMN creator TEXT;
      CREATE INDEX links_by_creator ON links(creator) WHERE creator <> '';
      CREATE INDEX marked_links_by_created ON links(created) WHERE creator <> '';
      CREATE TABLE creator_secret (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        secret TEXT NOT NULL
      );
    )sql"},
    // Codes of links deleted for good: never minted or imported again, so
    // that an old short link never leads somewhere new. The trigger skips
    // the row quietly, which the inserts tell by no row changed.
    {6, R"sql(
      CREATE TABLE deleted_codes (
        code TEXT PRIMARY KEY,
        deleted INTEGER NOT NULL DEFAULT (unixepoch())
      ) WITHOUT ROWID;
      CREATE TRIGGER links_keep_deleted_codes BEFORE INSERT ON links
        WHEN EXISTS (SELECT 1 FROM deleted_codes WHERE code = NEW.code)
        BEGIN SELECT RAISE(IGNORE); END;
    )sql"},
    // Reports past a link's share counted on its newest open one, and the
    // senders of the last hour, counted here so that the limit holds for
    // every relay on the file.
    {7, R"sql(
      ALTER TABLE reports ADD COLUMN repeats INTEGER NOT NULL DEFAULT 0;
      CREATE TABLE IF NOT EXISTS report_senders (
        sender TEXT PRIMARY KEY,
        since INTEGER NOT NULL,
        reports INTEGER NOT NULL
      ) WITHOUT ROWID;
      CREATE INDEX IF NOT EXISTS report_senders_by_since ON report_senders(since);
    )sql"},
    // Links with a name of their maker's: the pair stays unique among the
    // shared links alone, and a name is unique without regard to case,
    // which the index on every code's folded form lets the inserts check.
    {8, R"sql(
      ALTER TABLE links ADD COLUMN named INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE links ADD COLUMN shared INTEGER NOT NULL DEFAULT 1;
      DROP INDEX IF EXISTS links_by_type_address;
      CREATE UNIQUE INDEX links_by_shared_pair ON links(type, address) WHERE shared = 1;
      CREATE INDEX links_by_folded_code ON links(lower(code));
      CREATE UNIQUE INDEX names_by_folded_code ON links(lower(code)) WHERE named = 1;
    )sql"},
    // Links that end: at a time (seconds since the epoch), or once the
    // visits counted here, by every relay's redirects alike, reach their
    // limit (and when they did).
    {9, R"sql(
      ALTER TABLE links ADD COLUMN expires INTEGER;
      ALTER TABLE links ADD COLUMN max_visits INTEGER CHECK (max_visits BETWEEN 1 AND 1000000);
      ALTER TABLE links ADD COLUMN end_visits INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE links ADD COLUMN visits_used_up INTEGER;
    )sql"},
    // The admin's overview counts the links of a time and the visits of a
    // day through these, never by reading the tables through.
    {10, R"sql(
      CREATE INDEX links_by_created ON links(created);
      CREATE INDEX visits_by_day ON visits(day, count);
    )sql"},
    // What each bulk post's lines became, under an id that is the only way
    // to it; the sweep drops the old ones by their time.
    {11, R"sql(
      CREATE TABLE batches (
        id TEXT PRIMARY KEY,
        created INTEGER NOT NULL,
        content TEXT NOT NULL
      ) WITHOUT ROWID;
      CREATE INDEX batches_by_created ON batches(created);
    )sql"},
};

int VersionOf(SqliteConnection& connection) { return std::stoi(connection.QueryPragma("PRAGMA user_version")); }

void Migrate(SqliteConnection& connection, const std::string& path) {
  int found = 0;
  bool existed = false;
  // IMMEDIATE takes the write lock before the version is read, so a relay
  // that waited for another's upgrade reads the version it left.
  InTransaction(connection, "BEGIN IMMEDIATE", [&] {
    found = VersionOf(connection);
    if (found > CurrentSqliteSchemaVersion()) {
      throw StorageError(path + " is at schema version " + std::to_string(found) + ", newer than this relay's " +
                         std::to_string(CurrentSqliteSchemaVersion()) + ": run a newer tessaro-relay");
    }
    if (found == CurrentSqliteSchemaVersion()) return;
    existed = connection.QueryPragma("SELECT count(*) FROM sqlite_schema WHERE name = 'links'") != "0";
    for (const Migration& migration : Migrations) {
      if (migration.version > found) connection.ExecuteScript(migration.sql);
    }
    // The version is fixed text of this relay's, never outside input.
    connection.ExecuteScript(("PRAGMA user_version = " + std::to_string(CurrentSqliteSchemaVersion())).c_str());
  });
  if (existed) {
    LogLine("upgraded " + path + " from schema version " + std::to_string(found) + " to " +
            std::to_string(CurrentSqliteSchemaVersion()));
  }
}

}  // namespace

int CurrentSqliteSchemaVersion() { return std::end(Migrations)[-1].version; }

void PrepareSqliteSchema(SqliteConnection& connection, const std::string& path) {
  // A file at this version needs no write lock, so relays start side by
  // side without queuing for it.
  if (VersionOf(connection) == CurrentSqliteSchemaVersion()) return;
  Migrate(connection, path);
}

void CheckSqliteSchema(SqliteConnection& connection, const std::string& path) {
  const int found = VersionOf(connection);
  if (found == CurrentSqliteSchemaVersion()) return;
  throw StorageError(path + " is at schema version " + std::to_string(found) + ", not this relay's " +
                     std::to_string(CurrentSqliteSchemaVersion()) + ": " +
                     (found > CurrentSqliteSchemaVersion() ? "run a newer tessaro-relay"
                                                           : "start the relay on it once to bring it up"));
}

void PrepareSqliteFile(SqliteConnection& connection, const std::string& path) {
  if (connection.QueryPragma("PRAGMA journal_mode=WAL") != "wal") {
    throw StorageError("cannot switch " + path + " to WAL mode");
  }
  PrepareSqliteSchema(connection, path);
}
