/*
 * Keeps stores that write away from read-only engines, and builds an engine's failure line around
 * its own FailureHint.
 */
#include "storage/storage_engine.h"

#include <stdexcept>

void RefuseWritingStore(EngineAccess access, const char* what) {
  if (access == EngineAccess::ReadOnly) throw std::logic_error(std::string(what) + " asked of a read-only engine");
}

std::string StorageEngine::FailureLine(const std::string& reason) const {
  return "cannot use database: " + reason + " (" + FailureHint() + ")";
}
