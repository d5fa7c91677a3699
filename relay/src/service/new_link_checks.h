// What a backend that stores links asks before it stores a new one, and
// tells afterwards: the per-client quota and the cap on the store apply
// to new links only, and storage failures are watched in one place.
#pragma once

#include <optional>
#include <string>

#include "core/refusal.h"
#include "storage/link_store.h"

class NewLinkChecks {
 public:
  virtual ~NewLinkChecks() = default;

  // Before a new link is stored: a refusal to answer instead, or nothing
  // to go ahead. A link let through but not reported Stored() by the end
  // of the request is given back.
  virtual std::optional<Refusal> Admit() = 0;
  // The link let through is stored.
  virtual void Stored() = 0;
  // The store failed with `error`.
  virtual void StorageFailed(const StorageError& error) = 0;
  // The creator mark to store with the new link, empty for none.
  virtual std::string CreatorMark() const { return {}; }
};

// A checks that lets everything through and watches nothing, for backends
// used on their own.
class NoNewLinkChecks : public NewLinkChecks {
 public:
  std::optional<Refusal> Admit() override { return std::nullopt; }
  void Stored() override {}
  void StorageFailed(const StorageError&) override {}
};
