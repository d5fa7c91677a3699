// One way of getting a short link for an address; each type token the
// program sends is served by one of them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/refusal.h"
#include "service/new_link_checks.h"
#include "storage/link_end.h"

// One link of a batch as its line asks for it.
struct LinkWish {
  std::string address;  // normalised
  // The code wanted (a name, checked by RefuseName); empty: a minted code,
  // and the address's shared link when it has one.
  std::string name;
  // When its link stops leading to its address (EndOf): a link of its own
  // too, never the address's shared one.
  LinkEnd end = {};

  // Whether the address's shared link answers it.
  bool shared() const { return name.empty() && !end.any(); }
};

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;

  // The short link for `address` (already normalised) under `type`; a
  // backend that stores a new link passes through `checks` first.
  virtual Checked<std::string> Shorten(const std::string& type, const std::string& address, NewLinkChecks& checks) = 0;

  // What Shorten would answer, told to `done` (exactly once): by a backend
  // that hands its insert over, later and on a thread of the store's, so
  // that no thread waits for the commit. `checks` is kept until then. Here
  // it is Shorten, told at once.
  using LinkDone = std::function<void(Checked<std::string> link)>;
  virtual void ShortenLater(const std::string& type, const std::string& address, std::shared_ptr<NewLinkChecks> checks,
                            LinkDone done) {
    done(Shorten(type, address, *checks));
  }

  // The short links of `wishes` under `type`, one answer per wish in
  // order; `checks` holds one checks per wish, the one its new link passes
  // through. One by one here, and a wish for a name or an end is refused:
  // a backend that can store many links at once, names or ends does better.
  virtual std::vector<Checked<std::string>> ShortenBatch(const std::string& type, std::span<const LinkWish> wishes,
                                                         std::span<NewLinkChecks* const> checks);

  // The short link of `code` when this backend serves codes of its own;
  // nothing for one whose links live elsewhere.
  virtual std::optional<std::string> ShortLinkOf(const std::string&) const { return std::nullopt; }

  // Whether its links can end (LinkWish::end): only those it stores
  // itself can.
  virtual bool KeepsEnds() const { return false; }

  // Tells every ShortenLater still waiting on something of the backend's
  // own (not the store) its failure at once, and each later one too: for
  // a server that is about to let its connections go.
  virtual void EndWaits() {}
};
