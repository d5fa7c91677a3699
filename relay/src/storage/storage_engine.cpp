#include "storage/storage_engine.h"

std::string StorageEngine::FailureLine(const std::string& reason) const {
  return "cannot use database: " + reason + " (" + FailureHint() + ")";
}
