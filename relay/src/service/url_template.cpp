#include "service/url_template.h"

#include <cstdint>

#include "core/ascii_text.h"

namespace {

constexpr std::string_view UrlPlaceholder = "{url}";
constexpr std::string_view SecretPlaceholder = "{secret}";

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string EncodeQueryValue(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (char c : text) {
    if (IsUnreserved(c)) {
      encoded += c;
    } else {
      AppendPercentEscape(encoded, static_cast<std::uint8_t>(c));
    }
  }
  return encoded;
}

bool NeedsSecret(std::string_view urlTemplate) { return urlTemplate.find(SecretPlaceholder) != std::string_view::npos; }

std::string ExpandTemplate(std::string_view urlTemplate, std::string_view address, std::string_view secret) {
  std::string expanded;
  while (!urlTemplate.empty()) {
    if (urlTemplate.starts_with(UrlPlaceholder)) {
      expanded += EncodeQueryValue(address);
      urlTemplate.remove_prefix(UrlPlaceholder.size());
    } else if (urlTemplate.starts_with(SecretPlaceholder)) {
      expanded += EncodeQueryValue(secret);
      urlTemplate.remove_prefix(SecretPlaceholder.size());
    } else {
      expanded += urlTemplate.front();
      urlTemplate.remove_prefix(1);
    }
  }
  return expanded;
}
