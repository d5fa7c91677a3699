#include "core/utf8_repair.h"

#include "core/utf8_text.h"

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// The length of the valid sequence at the start of `text`, 0 if none: the
// sequence of a lead byte is the one length (1 to 4) that checks valid.
size_t ValidSequenceLength(std::string_view text) {
  for (size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    if (IsValidUtf8(text.substr(0, length))) return length;
  }
  return 0;
}

}  // namespace

std::string RepairUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string repaired;
  repaired.reserve(text.size() + 8);
  while (!text.empty()) {
    const size_t length = ValidSequenceLength(text);
    if (length == 0) {
      repaired += Replacement;
      text.remove_prefix(1);
    } else {
      repaired += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return repaired;
}
