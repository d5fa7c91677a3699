// One lock per database file for the writers of this process. SQLite lets
// one writer in at a time and makes the others poll, sleeping up to 100 ms
// between tries: a writer with steady work (the link store under load)
// takes the file again before a poller wakes, and may starve another
// writer on the file (the visit counts' flush) for seconds. Writers of one
// process queue here instead, and are woken as soon as the file is free.
// Writers of other processes still meet in SQLite's busy handler.
#pragma once

#include <memory>
#include <mutex>
#include <string>

// The lock of the file at `path`, which must exist: every caller naming
// that file, by whatever path, gets the same lock while any holds it.
// Hold it from BEGIN to COMMIT or ROLLBACK. Throws StorageError when the
// file cannot be found.
std::shared_ptr<std::mutex> SqliteWriteLock(const std::string& path);
