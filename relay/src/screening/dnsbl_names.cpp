/*
 * Forms the name to look up for a host in a blocklist's zone, and reads from the addresses that
 * come back whether the host is listed. A separate check tells whether a zone is well formed. The
 * functions keep no state and do no lookup themselves.
 */
#include "screening/dnsbl_names.h"

#include <algorithm>

#include "core/ascii_text.h"

namespace {

constexpr std::uint32_t Loopback = 0x7f000000;
constexpr std::uint32_t FirstRefusalCode = 0x7ffffffc;  // 127.255.255.252
constexpr std::uint32_t LastRefusalCode = 0x7fffffff;   // 127.255.255.255

// Wants exactly four runs of one to three digits. The parts are views into `host` and last no
// longer than it does.
std::optional<std::vector<std::string_view>> Ipv4Parts(std::string_view host) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    const std::string_view part = host.substr(start, dot == std::string_view::npos ? host.size() - start : dot - start);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsAsciiDigit)) return std::nullopt;
    parts.push_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 4) return std::nullopt;
  return parts;
}

}  // namespace

// Trailing dots go first, so "example.com." asks the same name as "example.com", and a host of
// nothing but dots gives nothing.
std::optional<std::string> DnsblQueryName(std::string_view host, std::string_view zone) {
  while (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.front() == '[' || host.find(':') != std::string_view::npos) return std::nullopt;
  if (const auto parts = Ipv4Parts(host)) {
    std::string name;
    for (auto part = parts->rbegin(); part != parts->rend(); ++part) name += std::string(*part) + '.';
    return name + std::string(zone);
  }
  return std::string(host) + '.' + std::string(zone);
}

DnsblAnswer ReadDnsblAnswer(const std::vector<std::uint32_t>& addresses) {
  bool listed = false;
  for (const std::uint32_t address : addresses) {
    if (address >= FirstRefusalCode && address <= LastRefusalCode) return DnsblAnswer::Refused;
    listed = listed || (address & 0xff000000) == Loopback;
  }
  return listed ? DnsblAnswer::Listed : DnsblAnswer::NotListed;
}

bool IsDnsblZone(std::string_view zone) {
  if (zone.empty() || zone.size() > 200) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = zone.find('.', start);
    const std::string_view label = zone.substr(start, dot == std::string_view::npos ? zone.size() - start : dot - start);
    // A leading, trailing or doubled dot leaves an empty label and fails here.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return IsAsciiDigit(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z') || c == '-'; })) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}
