/*
 * Turns a StorageError into an HTTP refusal, the error's dynamic type alone choosing between 503
 * and 500.
 */
#include "storage/storage_refusal.h"

#include "core/gbk_messages.h"

bool IsUnreachable(const StorageError& error) { return dynamic_cast<const StorageUnreachable*>(&error) != nullptr; }

Refusal StorageRefusal(const StorageError& error) {
  if (IsUnreachable(error)) return {503, message::StorageUnavailable};
  return {500, message::StorageFailed};
}
