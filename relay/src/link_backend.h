// One way of getting a short link for an address; each type token the
// program sends is served by one of them.
#pragma once

#include <string>
#include <vector>

#include "refusal.h"

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;

  // The short link for `address` (already normalised) under `type`.
  virtual Checked<std::string> Shorten(const std::string& type, const std::string& address) = 0;

  // The short links of `addresses` (each normalised) under `type`, one
  // answer per address in order. One by one here; a backend that can
  // store many links at once does better.
  virtual std::vector<Checked<std::string>> ShortenBatch(const std::string& type,
                                                         const std::vector<std::string>& addresses) {
    std::vector<Checked<std::string>> links;
    for (const std::string& address : addresses) links.push_back(Shorten(type, address));
    return links;
  }
};
