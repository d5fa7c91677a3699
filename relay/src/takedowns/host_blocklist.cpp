#include "takedowns/host_blocklist.h"

#include <algorithm>

#include "addresses/address_normalising.h"
#include "addresses/ipv4_host.h"
#include "addresses/own_hosts.h"
#include "core/ascii_text.h"

namespace {

// Names that hosts files map to loopback for the machine itself; they are
// no sites to block.
constexpr std::string_view HousekeepingNames[] = {
    "local",         "broadcasthost", "localhost.localdomain", "ip6-localhost", "ip6-loopback",
    "ip6-localnet",  "ip6-mcastprefix", "ip6-allnodes",        "ip6-allrouters", "ip6-allhosts",
};

// FNV-1a over a host's characters from its end, case folded, so that
// the hash of every tail of a host ("example.com" of "www.example.com")
// is met on the way through it once.
struct TailHash {
  std::uint64_t state = 0xcbf29ce484222325;
  void Add(char c) { state = (state ^ static_cast<unsigned char>(LowerAscii(c))) * 0x100000001b3; }
  // Mixed, so that the low bits that pick a slot depend on every
  // character; never 0, which marks an empty slot.
  std::uint64_t Value() const {
    std::uint64_t h = state;
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93;
    h ^= h >> 32;
    return h | 1;
  }
};

std::uint64_t LabelBit(size_t labels) { return std::uint64_t{1} << (std::min<size_t>(labels, 64) - 1); }

// A canonical host whose last label is a number is an IPv4 address.
bool IsNumberLabel(std::string_view label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), IsAsciiDigit);
}

bool SameHost(std::string_view listed, std::string_view host) {
  return listed.size() == host.size() &&
         std::equal(listed.begin(), listed.end(), host.begin(), [](char a, char b) { return a == LowerAscii(b); });
}

bool IsPlainName(std::string_view host) {
  if (host.empty() || host.find("xn--") != std::string_view::npos) return false;
  if (!std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_';
      })) {
    return false;
  }
  return !EndsInNumber(host) && !host.starts_with('.') && host.find("..") == std::string_view::npos;
}

// The comparable form of a listed `name`, or "" when it names no host.
std::string ComparableListed(std::string_view name) {
  std::string lowered = LowerAscii(name);
  // The lists hold millions of plain ASCII names: those need no IDNA, and
  // once lower-cased nothing more of ComparableHost than the dropping of
  // the trailing dot, done here without copying the name a second time.
  if (IsPlainName(lowered) && lowered.size() <= 254) {
    if (lowered.ends_with('.')) lowered.pop_back();
    return lowered;
  }
  // A host alone: no address, port or credentials around it.
  const bool literal = name.starts_with('[') && name.ends_with(']');
  if (name.find_first_of(literal ? "/?#@\\" : "/?#@\\:") != std::string_view::npos) return "";
  const auto address = NormaliseAddress("http://" + std::string(name) + "/", {});
  if (!address.ok()) return "";
  return MachineKey(address.value().host);
}

bool IsAddressField(std::string_view field) {
  if (field.find(':') != std::string_view::npos) return true;  // IPv6, with a zone or not
  return EndsInNumber(field) && ParseIpv4(field).has_value();
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsAsciiSpace(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !IsAsciiSpace(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

bool IsHousekeeping(const std::string& host) {
  return IsLoopbackHost(host) || IsAddressField(host) ||
         std::find(std::begin(HousekeepingNames), std::end(HousekeepingNames), host) != std::end(HousekeepingNames);
}

}  // namespace

HostBlocklist::HostBlocklist(const std::vector<const std::vector<std::string>*>& lists) {
  size_t total = 0;
  for (const auto* list : lists) total += list->size();
  if (total == 0) return;
  size_t capacity = 16;
  while (capacity < 2 * total) capacity *= 2;
  slots_.resize(capacity);
  mask_ = capacity - 1;
  hosts_.reserve(total);
  for (const auto* list : lists) {
    for (const std::string& host : *list) {
      TailHash tail;
      for (size_t i = host.size(); i > 0; --i) tail.Add(host[i - 1]);
      const std::uint64_t hash = tail.Value();
      if (Holds(hash, host)) continue;
      std::uint64_t at = hash & mask_;
      while (slots_[at].hash != 0) at = (at + 1) & mask_;
      slots_[at] = {hash, static_cast<std::uint32_t>(hosts_.size())};
      hosts_.push_back(host);
      labelCounts_ |= LabelBit(static_cast<size_t>(std::count(host.begin(), host.end(), '.')) + 1);
    }
  }
}

bool HostBlocklist::Holds(std::uint64_t hash, std::string_view host) const {
  if (slots_.empty()) return false;
  for (std::uint64_t at = hash & mask_; slots_[at].hash != 0; at = (at + 1) & mask_) {
    if (slots_[at].hash == hash && SameHost(hosts_[slots_[at].host], host)) return true;
  }
  return false;
}

bool HostBlocklist::Covers(std::string_view host) const {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (hosts_.empty() || host.empty()) return false;
  // A mapped IPv6 literal reaches the IPv4 address inside it, which is how
  // the list holds either spelling.
  if (host.starts_with('[')) {
    const std::string key = MachineKey(host);
    if (!key.starts_with('[')) return Covers(key);
  }
  // An IP literal covers no other address: only the whole of it is asked.
  const bool literal = host.starts_with('[') || IsNumberLabel(host.substr(host.rfind('.') + 1));
  TailHash tail;
  size_t labels = 1;
  for (size_t i = host.size(); i > 0; --i) {
    if (host[i - 1] == '.') {
      if (!literal && (labelCounts_ & LabelBit(labels)) != 0 && Holds(tail.Value(), host.substr(i))) return true;
      ++labels;
    }
    tail.Add(host[i - 1]);
  }
  return (labelCounts_ & LabelBit(labels)) != 0 && Holds(tail.Value(), host);
}

ParsedBlocklist ParseBlocklist(std::string_view text) {
  ParsedBlocklist parsed;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) continue;
    const bool hostsFormat = fields.size() > 1 && IsAddressField(fields.front());
    if (fields.size() > 1 && !hostsFormat) {
      parsed.error = "line " + std::to_string(number) + ": more than one host";
      return parsed;
    }
    for (size_t i = hostsFormat ? 1 : 0; i < fields.size(); ++i) {
      std::string host = ComparableListed(fields[i]);
      if (host.empty()) {
        parsed.error = "line " + std::to_string(number) + ": no host name";
        return parsed;
      }
      if (hostsFormat && IsHousekeeping(host)) continue;
      parsed.hosts.push_back(std::move(host));
    }
  }
  return parsed;
}

std::string_view HostOfAddress(std::string_view address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return "";
  std::string_view authority = address.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    return authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
  }
  return authority.substr(0, authority.rfind(':'));
}
