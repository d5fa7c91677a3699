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
  // Before a link is stored for an address not looked up first, so that
  // the insert's own conflict tells a repeat: true when it is let through
  // as by Admit, with so much room left under the cap and the quota that
  // the place it holds stands in no other address's way while the address
  // may yet turn out to have its link (the place is given back then, as
  // any not Stored()). False: nothing is held, and the address is to be
  // looked up first, then Admit asked.
  virtual bool AdmitUnseen() { return false; }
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
  bool AdmitUnseen() override { return true; }
  void Stored() override {}
  void StorageFailed(const StorageError&) override {}
};
