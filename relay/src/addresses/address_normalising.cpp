#include "addresses/address_normalising.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "addresses/idna_host.h"
#include "addresses/ipv6_host.h"
#include "core/ascii_text.h"
#include "core/gbk_messages.h"
#include "core/utf8_text.h"

namespace {

Refusal BadAddress(const char* message) { return Refusal{400, message}; }

bool IsSchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme that `address` begins with, lower case, or "" if it names
// none. "example.com:8080/x" names none: what follows its colon is a port.
std::string SchemeOf(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  const std::string_view name = address.substr(0, colon);
  if (!(name[0] >= 'a' && name[0] <= 'z') && !(name[0] >= 'A' && name[0] <= 'Z')) return "";
  if (!std::all_of(name.begin(), name.end(), IsSchemeCharacter)) return "";
  std::string scheme = LowerAscii(name);
  // Schemes that run or embed content are refused even where what follows
  // could pass for a port ("javascript:1").
  static constexpr std::array<std::string_view, 9> AlwaysSchemes = {
      "http", "https", "javascript", "vbscript", "data", "file", "blob", "about", "filesystem"};
  if (std::find(AlwaysSchemes.begin(), AlwaysSchemes.end(), scheme) != AlwaysSchemes.end()) return scheme;
  const std::string_view rest = address.substr(colon + 1);
  const size_t portEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const bool looksLikePort = portEnd > 0 && std::all_of(rest.begin(), rest.begin() + portEnd, IsAsciiDigit);
  return looksLikePort ? "" : scheme;
}

// The port of an authority, without the default one for `scheme`; nothing
// is a valid answer (no port), so failure is reported through `valid`.
std::string CanonicalPort(std::string_view digits, const std::string& scheme, bool& valid) {
  valid = true;
  if (digits.empty()) return "";
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
    valid = false;
    return "";
  }
  if ((scheme == "http" && port == 80) || (scheme == "https" && port == 443)) return "";
  std::string canonical = ":";
  canonical += std::to_string(port);
  return canonical;
}

struct Authority {
  std::string text;        // "host[:port]", normalised
  std::string host;        // the host alone, comparable
  int port;                // the written port, or the scheme's own
  bool looksLikeFullHost;  // an IP literal, or a dot or "localhost" in it
};

bool LooksLikeFullHost(std::string_view host) {
  return host.find('.') != std::string_view::npos || host == "localhost";
}

Checked<Authority> NormaliseAuthority(std::string_view authority, const std::string& scheme) {
  if (authority.find('@') != std::string_view::npos) return BadAddress(message::Credentials);
  std::string_view host = authority;
  std::string_view port;
  std::string asciiHost;
  bool looksLikeFullHost = true;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return BadAddress(message::BadHost);
    const auto literal = ParseIpv6(authority.substr(1, close - 1));
    if (!literal) return BadAddress(message::BadHost);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return BadAddress(message::BadHost);
    port = after.empty() ? after : after.substr(1);
    asciiHost = Ipv6Host(*literal);
  } else {
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty()) return BadAddress(message::MissingHost);
    const auto mapped = MapHost(host);
    if (!mapped) return BadAddress(message::BadHost);
    auto canonical = CanonicalHost(*mapped);
    if (!canonical) return BadAddress(message::BadHost);
    // Judged before an IPv4 address is canonical: "12345" alone is a
    // number pasted by mistake, even though a browser reads 0.0.48.57.
    looksLikeFullHost = LooksLikeFullHost(ComparableHost(*mapped));
    asciiHost = std::move(*canonical);
  }
  bool portValid = false;
  const std::string canonicalPort = CanonicalPort(port, scheme, portValid);
  if (!portValid) return BadAddress(message::BadPort);
  const int effectivePort = canonicalPort.empty() ? (scheme == "https" ? 443 : 80) : std::stoi(canonicalPort.substr(1));
  return Authority{asciiHost + canonicalPort, ComparableHost(asciiHost), effectivePort, looksLikeFullHost};
}

// Bytes that may not stand raw in a path, query or fragment, besides the
// controls that were refused before.
bool NeedsEscape(std::uint8_t b) {
  static constexpr std::string_view Unsafe = " \"<>\\^`{|}";
  return b >= 0x80 || Unsafe.find(static_cast<char>(b)) != std::string_view::npos;
}

// Path, query and fragment with unsafe bytes escaped; existing escapes are
// kept as they are, a '%' that starts none becomes "%25".
std::string EncodeRest(std::string_view rest) {
  std::string encoded;
  if (!rest.starts_with('/')) encoded += '/';
  for (size_t i = 0; i < rest.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(rest[i]);
    const bool strayPercent = b == '%' && !(i + 2 < rest.size() && IsHexDigit(rest[i + 1]) && IsHexDigit(rest[i + 2]));
    if (NeedsEscape(b) || strayPercent) {
      AppendPercentEscape(encoded, b);
    } else {
      encoded += static_cast<char>(b);
    }
  }
  return encoded;
}

}  // namespace

Checked<NormalisedAddress> NormaliseAddress(std::string_view raw, const OwnHostSet& ownHosts) {
  if (!IsValidUtf8(raw)) return BadAddress(message::BadEncoding);
  const std::string_view trimmed = TrimWhiteSpace(raw);
  if (trimmed.empty()) return BadAddress(message::EmptyAddress);
  if (HasControlCharacter(trimmed)) return BadAddress(message::ControlCharacter);

  std::string scheme = SchemeOf(trimmed);
  std::string_view afterScheme = trimmed;
  const bool schemeGiven = !scheme.empty();
  if (!schemeGiven) {
    scheme = "http";
    if (afterScheme.starts_with("//")) afterScheme.remove_prefix(2);
  } else if (scheme != "http" && scheme != "https") {
    return BadAddress(message::BadScheme);
  } else {
    afterScheme.remove_prefix(scheme.size() + 1);
    if (!afterScheme.starts_with("//")) return BadAddress(message::MissingHost);
    afterScheme.remove_prefix(2);
  }

  const size_t authorityEnd = std::min(afterScheme.find_first_of("/?#"), afterScheme.size());
  const auto authority = NormaliseAuthority(afterScheme.substr(0, authorityEnd), scheme);
  if (!authority.ok()) return authority.refusal();
  if (ownHosts.Contains(authority.value().host, authority.value().port)) return BadAddress(message::OwnDomain);
  // Without a scheme, a lone word ("hello", a Chinese phrase) is text that
  // was pasted by mistake rather than an intranet host; with "http://" in
  // front the user meant it.
  if (!schemeGiven && !authority.value().looksLikeFullHost) return BadAddress(message::BadHost);

  NormalisedAddress address;
  address.text = scheme + "://" + authority.value().text + EncodeRest(afterScheme.substr(authorityEnd));
  address.host = authority.value().host;
  address.port = authority.value().port;
  if (address.text.size() > MaxAddressLength) return BadAddress(message::AddressTooLong);
  return address;
}
