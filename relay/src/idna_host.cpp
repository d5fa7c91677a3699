/*
 * Brings host names to a lower-case ASCII form. HostToAscii sends only names with a non-ASCII byte
 * through libidn2; both ways then meet in the same lower-casing and IsAsciiHostName check.
 * ComparableHost neither converts nor validates: it folds case and drops one trailing dot.
 */
#include "idna_host.h"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ascii_text.h"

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
  // Removed before the length is measured, so the dot does not count towards the 253. Of "a.."
  // this leaves "a.", whose empty last label fails at the end.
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
  // Nontransitional processing keeps "ß" as a letter of its own instead of mapping it to "ss".
  const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  // Takes ownership before the result code is looked at, so the buffer is released by libidn2's
  // own function on every return.
  const std::unique_ptr<char, void (*)(void*)> owned(output, idn2_free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

}  // namespace

std::optional<std::string> HostToAscii(std::string_view host) {
  const bool ascii = std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string converted;
  if (ascii) {
    converted.assign(host);
  } else if (auto idna = IdnaToAscii(host)) {
    converted = std::move(*idna);
  } else {
    return std::nullopt;
  }
  // Has to precede the check, since IsHostCharacter takes no capitals. A trailing dot passes the
  // check and stays in the result.
  converted = LowerAscii(converted);
  if (!IsAsciiHostName(converted)) return std::nullopt;
  return converted;
}

std::string ComparableHost(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  return LowerAscii(host);
}
