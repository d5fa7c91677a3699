// The relay's tables in a PostgreSQL database, and the steps that bring an
// older database up to the version this relay knows.
#pragma once

#include "storage/postgres/postgres_connection.h"

// Creates the schema on an empty database or migrates an older one, and
// refuses one that a newer relay has already migrated. Safe when several
// relays start at once: they take turns under one advisory lock.
void PrepareSchema(PostgresConnection& connection);

// The schema version this relay writes and reads.
int CurrentSchemaVersion();

// For a reader that may not write: throws StorageError unless the
// database is at the current version already.
void CheckSchema(PostgresConnection& connection);
