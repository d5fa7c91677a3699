#include "service/link_name.h"

#include <algorithm>

#include "core/ascii_text.h"
#include "core/gbk_messages.h"
#include "storage/link_code.h"

namespace {

// Shorter ones ("api", "b") are kept off by the least length already; they
// stand here so that the list is whole. routes_test checks that every path
// the routes answer is here.
constexpr std::string_view ReservedNames[] = {
    "api",     "static", "report",    "healthz",    "metrics", "admin", "favicon.ico", "robots.txt",
    "url.php", "b",      ".well-known", "security.txt",
};

}  // namespace

bool IsReservedName(std::string_view name) {
  const std::string folded = LowerAscii(name);
  return std::find(std::begin(ReservedNames), std::end(ReservedNames), folded) != std::end(ReservedNames);
}

std::optional<Refusal> RefuseName(std::string_view name) {
  // Told by its characters first: a long name of good ones is too long, not malformed.
  const bool codeCharacters =
      std::all_of(name.begin(), name.end(), [](char c) { return IsCode(std::string_view(&c, 1)); });
  if (name.empty() || !codeCharacters) return Refusal{400, message::NameMalformed};
  if (name.size() < MinNameLength) return Refusal{400, message::NameTooShort};
  if (name.size() > MaxNameLength) return Refusal{400, message::NameTooLong};
  if (IsReservedName(name)) return Refusal{400, message::NameReserved};
  return std::nullopt;
}
