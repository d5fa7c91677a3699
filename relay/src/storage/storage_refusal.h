// What a client is told when the store failed its request: to try again
// soon when the store is only out of reach, that the server failed when
// the store itself did.
#pragma once

#include "core/refusal.h"
#include "storage/link_store.h"

// Whether `error` says the store is out of reach rather than broken.
bool IsUnreachable(const StorageError& error);

// 503 while the store is out of reach, 500 for any other failure.
Refusal StorageRefusal(const StorageError& error);
