// Hosts whose addresses the relay refuses to shorten and to redirect to,
// read from the lists that operators download: one host a line, `#`
// comments, and the "0.0.0.0 host" lines of hosts-format lists. A listed
// host covers every name under it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class HostBlocklist {
 public:
  HostBlocklist() = default;
  // `hosts` in their comparable form (ParseBlocklist's).
  explicit HostBlocklist(const std::vector<const std::vector<std::string>*>& lists);

  // Whether the comparable `host` is listed, or is a name under one that
  // is ("a.b.example.com" under "example.com").
  bool Covers(std::string_view host) const;
  std::size_t size() const { return hosts_.size(); }
  bool empty() const { return hosts_.empty(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> hosts_;
};

struct ParsedBlocklist {
  std::vector<std::string> hosts;  // comparable, in file order
  std::string error;               // "line N: ..." when the text is no list
};

// The hosts of one list's `text`, compared as the own-host check compares
// them (IDNA, case, trailing dot): every line must be empty, a comment, a
// host, or an address followed by hosts.
ParsedBlocklist ParseBlocklist(std::string_view text);

// The comparable host of a stored (normalised) address: what the own-host
// check and the blocklists compare.
std::string HostOfAddress(std::string_view address);
