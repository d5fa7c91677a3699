#include "addresses/idna_host.h"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "addresses/ipv4_host.h"
#include "core/ascii_text.h"

namespace {

constexpr size_t MaxHostLength = 253;
constexpr size_t MaxLabelLength = 63;

bool IsHostCharacter(char c) {
  // The underscore is not in the host name grammar but real DNS names carry
  // it, and browsers follow such links.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Letters, digits, '-' and '_' in dot-separated labels of 1 to 63 bytes;
// one trailing dot allowed.
bool IsAsciiHostName(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.size() > MaxHostLength) return false;
  size_t labelLength = 0;
  for (char c : host) {
    if (c == '.') {
      if (labelLength == 0) return false;
      labelLength = 0;
    } else if (!IsHostCharacter(c) || ++labelLength > MaxLabelLength) {
      return false;
    }
  }
  return labelLength > 0;
}

std::optional<std::string> IdnaToAscii(std::string_view host) {
  const std::string input(host);
  char* output = nullptr;
  const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, void (*)(void*)> owned(output, idn2_free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

// Whether every "xn--" label of `host` decodes to a valid IDNA label, as
// browsers check it: "xn--a" and "xn--" name no host anyone could register.
bool HasValidALabels(std::string_view host) {
  size_t start = 0;
  while (start <= host.size()) {
    const size_t dot = std::min(host.find('.', start), host.size());
    const std::string label(host.substr(start, dot - start));
    if (label.starts_with("xn--")) {
      char* output = nullptr;
      const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(label.c_str()),
                                    reinterpret_cast<uint8_t**>(&output), IDN2_NONTRANSITIONAL);
      idn2_free(output);
      if (rc != IDN2_OK) return false;
    }
    start = dot + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> MapHost(std::string_view host) {
  const bool ascii = std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return LowerAscii(host);
  auto idna = IdnaToAscii(host);
  if (!idna) return std::nullopt;
  return LowerAscii(*idna);
}

std::optional<std::string> CanonicalHost(std::string_view mapped) {
  // As in a browser: a host ending in a number is an IPv4 address or
  // nothing, never a name to look up.
  if (EndsInNumber(mapped)) {
    const auto address = ParseIpv4(mapped);
    if (!address) return std::nullopt;
    return FormatIpv4(*address);
  }
  if (!IsAsciiHostName(mapped) || !HasValidALabels(mapped)) return std::nullopt;
  return std::string(mapped);
}

std::string ComparableHost(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  return LowerAscii(host);
}
