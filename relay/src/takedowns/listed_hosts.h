// The hosts of every --blocklist file, grouped by the reason each file was
// given (--blocklist FILE=REASON): a new link to a listed host is refused,
// and a stored one answered as blocked, under its list's reason, which
// names it in the refusals metric and the log; the well-known short-link
// hosts get a line of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "takedowns/host_blocklist.h"

// The reason of a list given without one: the abuse lists'.
inline constexpr const char DefaultListReason[] = "blocked";
// The reason of the list of other short-link services (lists/shorteners.txt).
inline constexpr const char ShortenerListReason[] = "shortener";

struct BlocklistFile {
  std::string path;
  std::string reason = DefaultListReason;

  bool operator==(const BlocklistFile&) const = default;
};

// "FILE" or "FILE=REASON", REASON being 1 to 32 of a-z, 0-9, '_' and '-';
// a file whose name holds '=' is taken whole when what follows the last
// '=' is no such word. Nothing for an empty file name.
std::optional<BlocklistFile> ParseBlocklistFile(const std::string& text);

class ListedHosts {
 public:
  // The hosts of `lists` (comparable, as ParseBlocklist gives them) under
  // `reason`; lists of one reason share one table.
  void Add(const std::string& reason, const std::vector<const std::vector<std::string>*>& lists);

  // The reason of the first list that covers `host`, nullptr when none.
  const std::string* ReasonOf(std::string_view host) const;
  std::size_t size() const;

 private:
  std::vector<std::pair<std::string, HostBlocklist>> lists_;
};
