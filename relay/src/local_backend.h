// Short links minted and served by the relay itself.
#pragma once

#include <string>

#include "link_backend.h"
#include "link_store.h"

class LocalBackend : public LinkBackend {
 public:
  // Links are `publicBase` (ending in '/') followed by a code of at least
  // `codeLength` characters.
  LocalBackend(LinkStore& store, std::string publicBase, size_t codeLength);

  // The same (type, address) always gets the same link, also when many
  // requests for it race: the store's unique pair decides the winner. Only
  // an address without a link passes through `gate`.
  Checked<std::string> Shorten(const std::string& type, const std::string& address, NewLinkGate& gate) override;

 private:
  LinkStore& store_;
  std::string publicBase_;
  size_t codeLength_;
};
