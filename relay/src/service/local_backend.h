// Short links minted and served by the relay itself.
#pragma once

#include <string>

#include "service/link_backend.h"
#include "storage/link_store.h"

class LocalBackend : public LinkBackend {
 public:
  // Links are `publicBase` (ending in '/') followed by a code of at least
  // `codeLength` characters.
  LocalBackend(LinkStore& store, std::string publicBase, size_t codeLength);

  // The same (type, address) always gets the same link, also when many
  // requests for it race: the store's unique pair decides the winner. Only
  // an address without a link passes through `checks`.
  Checked<std::string> Shorten(const std::string& type, const std::string& address, NewLinkChecks& checks) override;
  // The same, the look-up (where there is one) on the caller's thread and
  // each insert handed to the store: `done` is told on the thread that
  // tells the insert's commit.
  void ShortenLater(const std::string& type, const std::string& address, std::shared_ptr<NewLinkChecks> checks,
                    LinkDone done) override;

  // The same for a batch, stored in one transaction (and a further one
  // for the rare codes found taken), as the one-by-one calls would answer:
  // repeats get one link, through the checks of the first of them, and an
  // address with a link gets that one. A wish for a name gets a link of its
  // own under that name, or the refusal when the name is taken; a wish
  // with an end gets a new link of its own too. When the
  // store fails, every wish not answered yet gets the refusal.
  std::vector<Checked<std::string>> ShortenBatch(const std::string& type, std::span<const LinkWish> wishes,
                                                 std::span<NewLinkChecks* const> checks) override;

  std::optional<std::string> ShortLinkOf(const std::string& code) const override { return publicBase_ + code; }
  bool KeepsEnds() const override { return true; }

 private:
  // A new code for the `attempt`th try (from 0) of minting one link.
  std::string MintFor(int attempt) const;
  struct Minting;
  // Hands over the `attempt`th insert of a link for `minting`'s address,
  // and the next one when its code was taken.
  void InsertAttempt(std::shared_ptr<const Minting> minting, int attempt);

  LinkStore& store_;
  std::string publicBase_;
  size_t codeLength_;
};
