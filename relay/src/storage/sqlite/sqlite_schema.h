// The tables of a links file and their version, kept in the file's
// user_version: a file is brought up to this relay's version at start in
// one transaction, and a file from a newer relay is refused.
#pragma once

#include <string>

class SqliteConnection;

// The version this relay writes.
int CurrentSqliteSchemaVersion();

// Brings the file behind `connection` (named `path` in messages) to the
// current version; relays starting together upgrade it once, the others
// wait for that and find it done. Throws StorageError when it cannot, or
// when the file is newer than this relay.
void PrepareSqliteSchema(SqliteConnection& connection, const std::string& path);

// Switches the file to WAL mode, then prepares its schema as above.
void PrepareSqliteFile(SqliteConnection& connection, const std::string& path);

// For a reader that may not write: throws StorageError unless the file
// is at the current version already.
void CheckSqliteSchema(SqliteConnection& connection, const std::string& path);
