// PostgreSQL connection URIs (postgresql://user@host:port/dbname?param=...)
// as libpq reads them. A password may sit in the user part or in a
// password or sslpassword parameter; none of it may reach a log line.
#pragma once

#include <string>

// Whether `text` names a PostgreSQL server rather than a database file.
bool IsConnectionUri(const std::string& text);

// Empty when libpq can read `uri`, or when it names a file; otherwise one
// line saying what is wrong, with no part of a password in it.
std::string ConnectionUriError(const std::string& uri);

// Whether `uri` carries a password of its own.
bool ConnectionUriHasPassword(const std::string& uri);

// `uri` without any password, for logs and error lines; the rest stays as
// written, escapes included.
std::string PrintableConnectionUri(const std::string& uri);
