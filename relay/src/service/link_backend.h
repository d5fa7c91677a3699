// One way of getting a short link for an address; each type token the
// program sends is served by one of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/refusal.h"
#include "service/new_link_checks.h"

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;

  // The short link for `address` (already normalised) under `type`; a
  // backend that stores a new link passes through `checks` first.
  virtual Checked<std::string> Shorten(const std::string& type, const std::string& address, NewLinkChecks& checks) = 0;

  // The short links of `addresses` (each normalised) under `type`, one
  // answer per address in order; `checks` holds one checks per address, the
  // one its new link passes through. One by one here; a backend that can
  // store many links at once does better.
  virtual std::vector<Checked<std::string>> ShortenBatch(const std::string& type,
                                                         const std::vector<std::string>& addresses,
                                                         std::span<NewLinkChecks* const> checks) {
    std::vector<Checked<std::string>> links;
    for (size_t i = 0; i < addresses.size(); ++i) links.push_back(Shorten(type, addresses[i], *checks[i]));
    return links;
  }

  // The short link of `code` when this backend serves codes of its own;
  // nothing for one whose links live elsewhere.
  virtual std::optional<std::string> ShortLinkOf(const std::string&) const { return std::nullopt; }
};
