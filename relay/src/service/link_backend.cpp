/*
 * Answers a batch one wish at a time through Shorten, with the checks of the same index. A wish
 * for a name or an end is refused without calling Shorten, and the rest go on.
 */
#include "service/link_backend.h"

#include "core/gbk_messages.h"

std::vector<Checked<std::string>> LinkBackend::ShortenBatch(const std::string& type, std::span<const LinkWish> wishes,
                                                            std::span<NewLinkChecks* const> checks) {
  std::vector<Checked<std::string>> links;
  links.reserve(wishes.size());
  for (size_t i = 0; i < wishes.size(); ++i) {
    if (!wishes[i].name.empty()) {
      links.push_back(Refusal{400, message::NamesNotOffered});
    } else if (wishes[i].end.any()) {
      links.push_back(Refusal{400, message::EndsNotOffered});
    } else {
      links.push_back(Shorten(type, wishes[i].address, *checks[i]));
    }
  }
  return links;
}
