// What the relay does, apart from HTTP: turn a form body into a short link
// or a refusal, and a code into its address.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "link_backend.h"
#include "link_store.h"
#include "refusal.h"

using BackendMap = std::map<std::string, std::unique_ptr<LinkBackend>, std::less<>>;

class RelayService {
 public:
  // `backends` by type token; `ownHosts` are the hosts of the relay's own
  // short links (ComparableHost forms).
  RelayService(LinkStore& store, BackendMap backends, std::set<std::string> ownHosts);

  // The short link for the `url` field of `formBody` under its `type`.
  Checked<std::string> Shorten(std::string_view formBody);

  // The address behind `code` of a locally minted link.
  std::optional<std::string> Resolve(const std::string& code);

  // Whether the store answers.
  bool IsHealthy();

 private:
  LinkStore& store_;
  BackendMap backends_;
  std::set<std::string> ownHosts_;
};
