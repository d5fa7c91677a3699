#include "storage/postgres/postgres_schema.h"

#include <string>

namespace {

struct Migration {
  int version;  // what the database is at after `sql`
  const char* sql;
};

// Each step runs once, in order, in the same transaction as the version
// row's update. A later change of the schema is a new row here.
constexpr Migration Migrations[] = {
    {1, R"sql(
      CREATE TABLE IF NOT EXISTS links (
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        code text NOT NULL,
        type text NOT NULL,
        address text NOT NULL,
        created timestamptz NOT NULL DEFAULT now()
      );
      CREATE UNIQUE INDEX IF NOT EXISTS links_by_code ON links (code);
      CREATE UNIQUE INDEX IF NOT EXISTS links_by_type_address ON links (type, address);
    )sql"},
    // One row that the relay's write probe rewrites: proof that the server
    // takes writes, leaving no link behind.
    {2, R"sql(
      CREATE TABLE IF NOT EXISTS write_probe (
        only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
        written timestamptz NOT NULL
      );
    )sql"},
    // Visits of each link per day; nothing about the visitors.
    {3, R"sql(
      CREATE TABLE IF NOT EXISTS visits (
        code text NOT NULL,
        day date NOT NULL,
        count bigint NOT NULL,
        PRIMARY KEY (code, day)
      );
    )sql"},
    // Links taken down by the operator, reports of abuse from the public,
    // and the counter of changes to the blocks that every relay polls.
    {4, R"sql(
      CREATE TABLE IF NOT EXISTS blocks (
        code text PRIMARY KEY,
        reason text NOT NULL,
        blocked timestamptz NOT NULL DEFAULT now(),
        lifted timestamptz
      );
      CREATE TABLE IF NOT EXISTS reports (
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        code text NOT NULL,
        reason text NOT NULL,
        contact text NOT NULL,
        received timestamptz NOT NULL DEFAULT now(),
        closed timestamptz
      );
      CREATE INDEX IF NOT EXISTS open_reports_by_code ON reports (code) WHERE closed IS NULL;
      CREATE TABLE IF NOT EXISTS block_generation (
        only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
        generation bigint NOT NULL
      );
      INSERT INTO block_generation (generation) VALUES (0) ON CONFLICT DO NOTHING;
    )sql"},
    // Who made a link, as a keyed hash of the client that names no one:
    // NULL where none was kept, '' once cleared. The secret is made once
    // by the first relay, so that every relay of the database marks alike.
    {5, R"sql(
      ALTER TABLE links ADD COLUMN creator text;
      CREATE INDEX links_by_creator ON links (creator) WHERE creator <> '';
      CREATE INDEX marked_links_by_created ON links (created) WHERE creator <> '';
      CREATE TABLE creator_secret (
        only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
        secret text NOT NULL
      );
    )sql"},
    // Codes of links deleted for good: never minted or imported again, so
    // that an old short link never leads somewhere new. The trigger skips
    // the row, as a conflict does, so no row comes back for it.
    {6, R"sql(
      CREATE TABLE deleted_codes (
        code text PRIMARY KEY,
        deleted timestamptz NOT NULL DEFAULT now()
      );
      CREATE FUNCTION links_keep_deleted_codes() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        IF EXISTS (SELECT 1 FROM deleted_codes WHERE code = NEW.code) THEN
          RETURN NULL;
        END IF;
        RETURN NEW;
      END $$;
      CREATE TRIGGER links_keep_deleted_codes BEFORE INSERT ON links
        FOR EACH ROW EXECUTE FUNCTION links_keep_deleted_codes();
    )sql"},
    // Reports past a link's share counted on its newest open one, and the
    // senders of the last hour, counted here so that the limit holds for
    // every relay on the database.
    {7, R"sql(
      ALTER TABLE reports ADD COLUMN IF NOT EXISTS repeats bigint NOT NULL DEFAULT 0;
      CREATE TABLE IF NOT EXISTS report_senders (
        sender text PRIMARY KEY,
        since timestamptz NOT NULL,
        reports bigint NOT NULL
      );
      CREATE INDEX IF NOT EXISTS report_senders_by_since ON report_senders (since);
    )sql"},
    // Links with a name of their maker's: the pair stays unique among the
    // shared links alone, and a name is unique without regard to case,
    // which the index on every code's folded form lets the inserts check.
    {8, R"sql(
      ALTER TABLE links ADD COLUMN named boolean NOT NULL DEFAULT false;
      ALTER TABLE links ADD COLUMN shared boolean NOT NULL DEFAULT true;
      DROP INDEX IF EXISTS links_by_type_address;
      CREATE UNIQUE INDEX links_by_shared_pair ON links (type, address) WHERE shared;
      CREATE INDEX links_by_folded_code ON links (lower(code));
      CREATE UNIQUE INDEX names_by_folded_code ON links (lower(code)) WHERE named;
    )sql"},
    // Links that end: at a time, or once the visits counted here, by every
    // relay's redirects alike, reach their limit (and when they did).
    {9, R"sql(
      ALTER TABLE links ADD COLUMN expires timestamptz;
      ALTER TABLE links ADD COLUMN max_visits integer CHECK (max_visits BETWEEN 1 AND 1000000);
      ALTER TABLE links ADD COLUMN end_visits integer NOT NULL DEFAULT 0;
      ALTER TABLE links ADD COLUMN visits_used_up timestamptz;
    )sql"},
    // The admin's overview counts the links of a time and the visits of a
    // day through these, never by reading the tables through.
    {10, R"sql(
      CREATE INDEX IF NOT EXISTS links_by_created ON links (created);
      CREATE INDEX IF NOT EXISTS visits_by_day ON visits (day) INCLUDE (count);
    )sql"},
    // What each bulk post's lines became, under an id that is the only way
    // to it; the sweep drops the old ones by their time.
    {11, R"sql(
      CREATE TABLE batches (
        id text PRIMARY KEY,
        created timestamptz NOT NULL,
        content text NOT NULL
      );
      CREATE INDEX batches_by_created ON batches (created);
    )sql"},
};

// One row; the key admits only `true`, so a second row cannot exist.
constexpr const char* VersionTableSql = R"sql(
  CREATE TABLE IF NOT EXISTS schema_version (
    only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
    version integer NOT NULL
  )
)sql";

// Any fixed number: every relay takes the same lock before it looks at the
// schema, so two of them never create it at once.
constexpr const char* LockSql = "SELECT pg_advisory_xact_lock(7310642115)";

int VersionOf(PostgresConnection& connection) {
  if (connection.QueryText("SELECT to_regclass('schema_version') IS NOT NULL") != "t") return 0;
  const auto version = connection.QueryText("SELECT version FROM schema_version");
  return version ? std::stoi(*version) : 0;
}

void Migrate(PostgresConnection& connection) {
  InTransaction(connection, "BEGIN", [&] {
    connection.Execute(LockSql);
    connection.Execute(VersionTableSql);
    const int found = VersionOf(connection);
    if (found > CurrentSchemaVersion()) {
      throw StorageError("the database is at schema version " + std::to_string(found) + ", newer than this relay's " +
                         std::to_string(CurrentSchemaVersion()) + ": run a newer tessaro-relay");
    }
    for (const Migration& migration : Migrations) {
      if (migration.version > found) connection.Execute(migration.sql);
    }
    const std::string version = std::to_string(CurrentSchemaVersion());
    connection.Execute(("INSERT INTO schema_version (version) VALUES (" + version +
                        ") ON CONFLICT (only_row) DO UPDATE SET version = excluded.version")
                           .c_str());
  });
}

}  // namespace

int CurrentSchemaVersion() { return std::end(Migrations)[-1].version; }

void CheckSchema(PostgresConnection& connection) {
  const int found = VersionOf(connection);
  if (found == CurrentSchemaVersion()) return;
  throw StorageError("the database is at schema version " + std::to_string(found) + ", not this relay's " +
                     std::to_string(CurrentSchemaVersion()) + ": " +
                     (found > CurrentSchemaVersion() ? "run a newer tessaro-relay"
                                                     : "start the relay on it once to bring it up"));
}

void PrepareSchema(PostgresConnection& connection) {
  // A database at this version needs no lock and no right to create
  // tables, so a relay may run as a role that can only read and insert.
  if (VersionOf(connection) == CurrentSchemaVersion()) return;
  Migrate(connection);
}
