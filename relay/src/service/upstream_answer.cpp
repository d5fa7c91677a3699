#include "service/upstream_answer.h"

#include <algorithm>

#include "addresses/address_normalising.h"
#include "core/ascii_text.h"
#include "core/gbk_messages.h"

namespace {

bool IsPrintableAscii(char c) { return c > ' ' && c < 0x7F; }

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  return text.size() >= lowerPrefix.size() && LowerAscii(text.substr(0, lowerPrefix.size())) == lowerPrefix;
}

bool IsSingleHttpAddress(std::string_view text) {
  if (text.empty() || text.size() > MaxAddressLength) return false;
  if (!std::all_of(text.begin(), text.end(), IsPrintableAscii)) return false;
  if (text.find_first_of("<>\"'`") != std::string_view::npos) return false;
  std::string_view rest;
  if (StartsWithNoCase(text, "http://")) {
    rest = text.substr(7);
  } else if (StartsWithNoCase(text, "https://")) {
    rest = text.substr(8);
  } else {
    return false;
  }
  const size_t hostEnd = std::min(rest.find_first_of("/?#"), rest.size());
  return hostEnd > 0 && rest.substr(0, hostEnd).find('@') == std::string_view::npos;
}

}  // namespace

Checked<std::string> ReadUpstreamAnswer(long status, std::string_view body) {
  if (status < 200 || status > 299) {
    return Refusal{502, message::UpstreamStatus(status)};
  }
  const std::string_view link = TrimAsciiSpace(body);
  if (!IsSingleHttpAddress(link)) return Refusal{502, message::UpstreamBadAnswer};
  return std::string(link);
}
