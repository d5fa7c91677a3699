#include "http/url_parts.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "http/ascii_case.h"

namespace {

constexpr char SchemePrefix[] = "http://";
constexpr size_t SchemePrefixLength = 7;
constexpr char DefaultPortText[] = "80";

bool IsHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Where the host part begins: after the scheme prefix, if there is one.
size_t HostPartStart(const Text& address) {
  return MatchesIgnoringCase(address, 0, SchemePrefix) ? SchemePrefixLength : 0;
}

// The host with its optional ":" and port.
Text HostPart(const Text& address) {
  const size_t start = HostPartStart(address);
  const size_t slash = address.find('/', start);
  if (slash == Text::npos) return address.substr(start);
  return address.substr(start, slash - start);
}

// Full-width ASCII forms (A3 A1 to A3 FE) and the ideographic space (A1 A1)
// read as their ASCII counterparts; any other double-byte character is kept.
Text FoldFullWidth(const Text& text) {
  Text folded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsHighByte(text[i]) || i + 1 == text.size()) {
      folded += text[i];
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) folded += static_cast<char>(trail - 0x80);
    else if (lead == 0xA1 && trail == 0xA1) folded += ' ';
    else folded.append(text, i, 2);
    ++i;
  }
  return folded;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The longest beginning that forms a decimal number, after leading white
// space: sign, digits, fraction, exponent. Read without the C locale, so a
// comma locale cannot change it; truncated toward zero and clamped to int.
int ReadNumber(const Text& text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t mantissa = i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) ++e;
      end = e;
    }
  }
  double value = 0;
  std::from_chars(text.data() + mantissa, text.data() + end, value, std::chars_format::general);
  if (negative) value = -value;
  value = std::trunc(value);
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

Text UrlHost(const Text& address) {
  Text host = HostPart(address);
  host = host.substr(0, host.find(':'));
  for (size_t i = 0; i < host.size(); ++i) {
    if (IsHighByte(host[i])) ++i;  // both bytes of a double-byte character stay
    else host[i] = AsciiLower(host[i]);
  }
  return host;
}

int UrlPort(const Text& address) {
  const Text hostPart = HostPart(address);
  const size_t colon = hostPart.find(':');
  const Text portText = colon == Text::npos ? Text(DefaultPortText) : hostPart.substr(colon + 1);
  return ReadNumber(FoldFullWidth(portText));
}

Text UrlPath(const Text& address) {
  const Text host = UrlHost(address);
  // The host is looked for from where the host part begins: a host such as
  // "h" or "tp" also stands inside the scheme prefix, and the path must not
  // start at the prefix's own slashes. An empty host is found at the start.
  size_t found = 0;
  if (!host.empty()) {
    found = HostPartStart(address);
    while (found + host.size() <= address.size() && !MatchesIgnoringCase(address, found, host)) ++found;
    if (found + host.size() > address.size()) found = 0;
  }
  const size_t slash = address.find('/', found);
  if (slash == Text::npos) return "/";
  return address.substr(slash);
}
