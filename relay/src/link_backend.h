// One way of getting a short link for an address; each type token the
// program sends is served by one of them.
#pragma once

#include <string>

#include "new_link_gate.h"
#include "refusal.h"

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;

  // The short link for `address` (already normalised) under `type`; a
  // backend that stores a new link passes through `gate` first.
  virtual Checked<std::string> Shorten(const std::string& type, const std::string& address, NewLinkGate& gate) = 0;
};
