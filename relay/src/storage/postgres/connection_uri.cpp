#include "storage/postgres/connection_uri.h"

#include <libpq-fe.h>

#include <memory>
#include <string_view>

#include "core/form_decoding.h"
#include "core/relay_log.h"

namespace {

constexpr std::string_view Schemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view SecretParameters[] = {"password", "sslpassword"};

size_t SchemeLength(const std::string& text) {
  for (std::string_view scheme : Schemes) {
    if (text.starts_with(scheme)) return scheme.size();
  }
  return 0;
}

bool IsSecretParameter(std::string_view name) {
  for (std::string_view secret : SecretParameters) {
    if (name == secret) return true;
  }
  return false;
}

using ParsedOptions = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// libpq's own reading of `uri`, so that what counts as a password here is
// exactly what libpq would send.
ParsedOptions Parse(const std::string& uri, std::string* error) {
  char* message = nullptr;
  ParsedOptions options(PQconninfoParse(uri.c_str(), &message), PQconninfoFree);
  if (message != nullptr) {
    if (error != nullptr) *error = message;
    PQfreemem(message);
  }
  return options;
}

// The query parameters of `query` (without its '?') but the secret ones.
std::string PublicParameters(std::string_view query) {
  std::string kept;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view parameter = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    // A name that does not decode cannot be checked, so it goes too.
    const auto name = PercentDecode(parameter.substr(0, parameter.find('=')));
    if (!name || IsSecretParameter(*name)) continue;
    if (!kept.empty()) kept += '&';
    kept += parameter;
  }
  return kept;
}

}  // namespace

bool IsConnectionUri(const std::string& text) { return SchemeLength(text) != 0; }

std::string ConnectionUriError(const std::string& uri) {
  if (!IsConnectionUri(uri)) return "";
  // libpq quotes a malformed escape in its message, and that escape may be
  // part of a password: such URIs are refused before libpq sees them.
  const auto decoded = PercentDecode(uri);
  if (!decoded || decoded->find('\0') != std::string::npos) {
    return "a %-escape in the connection URI is not two hexadecimal digits, or is %00";
  }
  std::string error;
  if (!Parse(uri, &error)) return "libpq cannot read the connection URI: " + OneLine(error);
  return "";
}

bool ConnectionUriHasPassword(const std::string& uri) {
  const ParsedOptions options = Parse(uri, nullptr);
  if (!options) return PrintableConnectionUri(uri) != uri;
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (IsSecretParameter(option->keyword) && option->val != nullptr && *option->val != '\0') return true;
  }
  return false;
}

std::string PrintableConnectionUri(const std::string& uri) {
  const size_t scheme = SchemeLength(uri);
  if (scheme == 0) return uri;
  std::string printable = uri.substr(0, scheme);
  // As libpq reads it: a user part ends at the first '@' before any '/',
  // and the user name in it at the first ':'.
  size_t rest = scheme;
  const size_t at = uri.find_first_of("@/", scheme);
  if (at != std::string::npos && uri[at] == '@') {
    const size_t colon = uri.find(':', scheme);
    if (colon < at) {
      if (colon > scheme) printable += uri.substr(scheme, colon - scheme) + '@';
      rest = at + 1;
    }
  }
  const size_t query = uri.find('?', rest);
  printable += uri.substr(rest, query - rest);
  if (query == std::string::npos) return printable;
  const std::string parameters = PublicParameters(std::string_view(uri).substr(query + 1));
  if (!parameters.empty()) printable += '?' + parameters;
  return printable;
}
