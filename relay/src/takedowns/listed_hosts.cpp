/*
 * Splits a blocklist argument into file and reason, and keeps one host table per Add, asked in the
 * order they were added until one covers the host.
 */
#include "takedowns/listed_hosts.h"

#include <algorithm>

namespace {

constexpr std::size_t MaxReasonLength = 32;

bool IsReasonWord(std::string_view word) {
  return !word.empty() && word.size() <= MaxReasonLength && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace

std::optional<BlocklistFile> ParseBlocklistFile(const std::string& text) {
  // The last '=' decides: "a=b=spam" is the file "a=b" with the reason "spam", while "a=B.txt"
  // stays whole, as capitals and dots make no reason.
  const std::size_t equals = text.rfind('=');
  if (equals != std::string::npos && IsReasonWord(std::string_view(text).substr(equals + 1))) {
    if (equals == 0) return std::nullopt;
    return BlocklistFile{text.substr(0, equals), text.substr(equals + 1)};
  }
  if (text.empty()) return std::nullopt;
  return BlocklistFile{text};
}

void ListedHosts::Add(const std::string& reason, const std::vector<const std::vector<std::string>*>& lists) {
  lists_.emplace_back(reason, HostBlocklist(lists));
}

// The pointer leads into lists_, so a later Add may leave it dangling.
const std::string* ListedHosts::ReasonOf(std::string_view host) const {
  for (const auto& [reason, hosts] : lists_) {
    if (!hosts.empty() && hosts.Covers(host)) return &reason;
  }
  return nullptr;
}

std::size_t ListedHosts::size() const {
  std::size_t hosts = 0;
  for (const auto& list : lists_) hosts += list.second.size();
  return hosts;
}
