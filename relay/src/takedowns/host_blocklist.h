// Hosts whose addresses the relay refuses to shorten and to redirect to,
// read from the lists that operators download: one host a line, `#`
// comments, and the "0.0.0.0 host" lines of hosts-format lists. A listed
// host covers every name under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class HostBlocklist {
 public:
  HostBlocklist() = default;
  // `hosts` in their comparable form (ParseBlocklist's).
  explicit HostBlocklist(const std::vector<const std::vector<std::string>*>& lists);

  // Whether `host` (its case and a trailing dot aside) is listed, or is a
  // name under one that is ("a.b.example.com" under "example.com"); an
  // IPv4-mapped IPv6 literal is its IPv4 address, as in the own-host check.
  // Asked on every redirect, so it allocates nothing for a name and hashes
  // it once: the hashes of all its tails come out of one pass from its end.
  bool Covers(std::string_view host) const;
  std::size_t size() const { return hosts_.size(); }
  bool empty() const { return hosts_.empty(); }

 private:
  bool Holds(std::uint64_t hash, std::string_view host) const;

  // An open-addressing table of the hosts' hashes, at most half full: a
  // host not listed (nearly every one a redirect asks about) costs one
  // read of one slot, where a table of nodes would chase three pointers
  // through a list of a million.
  struct Slot {
    std::uint64_t hash = 0;  // 0: empty
    std::uint32_t host = 0;  // index into hosts_
  };
  std::vector<std::string> hosts_;
  std::vector<Slot> slots_;
  std::uint64_t mask_ = 0;
  // Bit n - 1 is set when a host of n labels is listed: the tails of other
  // lengths are not looked up at all.
  std::uint64_t labelCounts_ = 0;
};

struct ParsedBlocklist {
  std::vector<std::string> hosts;  // comparable, in file order
  std::string error;               // "line N: ..." when the text is no list
};

// The hosts of one list's `text`, compared as the own-host check compares
// them (IDNA, case, trailing dot, mapped IPv6 as IPv4): every line must be empty, a comment, a
// host, or an address followed by hosts.
ParsedBlocklist ParseBlocklist(std::string_view text);

// The host of a stored (normalised) address as written in it, without
// port: what HostBlocklist::Covers takes.
std::string_view HostOfAddress(std::string_view address);
