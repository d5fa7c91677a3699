/*
 * Turns a form body into a short link by testing its fields one after another, then hands the
 * normalised address to the backend that its type names. The first test that fails decides the
 * refusal, so a post without both fields hears of the missing url. Resolving a code and the health
 * check share the store's lookup.
 */
#include "relay_service.h"

#include "address_normalising.h"
#include "form_decoding.h"
#include "gbk_messages.h"
#include "relay_log.h"

RelayService::RelayService(LinkStore& store, BackendMap backends, std::set<std::string> ownHosts)
    : store_(store), backends_(std::move(backends)), ownHosts_(std::move(ownHosts)) {}

Checked<std::string> RelayService::Shorten(std::string_view formBody) {
  const auto fields = ParseForm(formBody);
  if (!fields) return Refusal{400, message::MalformedForm};
  const auto url = fields->find("url");
  if (url == fields->end()) return Refusal{400, message::MissingUrl};
  const auto type = fields->find("type");
  if (type == fields->end()) return Refusal{400, message::MissingType};
  const auto backend = backends_.find(type->second);
  if (backend == backends_.end()) return Refusal{400, message::UnknownType};
  const auto address = NormaliseAddress(url->second, ownHosts_);
  if (!address.ok()) return address.refusal();
  return backend->second->Shorten(type->second, address.value().text);
}

std::optional<std::string> RelayService::Resolve(const std::string& code) { return store_.FindAddressByCode(code); }

bool RelayService::IsHealthy() {
  try {
    // The result is dropped: only a StorageError makes the relay unhealthy.
    store_.FindAddressByCode("");
    return true;
  } catch (const StorageError& error) {
    LogLine(std::string("health check failed: ") + error.what());
    return false;
  }
}
