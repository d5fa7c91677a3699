// The file engine: everything the relay keeps, in one SQLite file.
#pragma once

#include <memory>
#include <string>

#include "storage/storage_engine.h"
#include "storage/sync_mode.h"

// The engine of the file at `path`; opens nothing until a store is asked
// for. With EngineAccess::Create a missing file is made, as a relay makes
// it; otherwise a missing file is refused.
std::unique_ptr<StorageEngine> OpenSqliteEngine(const std::string& path, SyncMode syncMode, EngineAccess access);
