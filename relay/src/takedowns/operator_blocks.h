// The blocks an operator makes, as the commands and the admin pages both
// make them: a reason checked alike, and the links of one link's creator
// found and blocked in one transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/takedown_store.h"

// `text` trimmed, when it is one line of UTF-8 text of at most
// MaxBlockReasonBytes without controls or direction overrides; nothing
// otherwise.
std::optional<std::string> CheckedBlockReason(std::string_view text);

struct CreatorBlock {
  // The mark of the link (nothing when no link has the code); the links
  // are blocked only when it is Kept.
  std::optional<CreatorMark> creator;
  BlockChange change;
};

// Blocks every link that carries the creator mark of `code` with `reason`.
CreatorBlock BlockLinksOfCreator(TakedownStore& store, const std::string& code, const std::string& reason);
