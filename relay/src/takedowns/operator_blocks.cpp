/*
 * Checks the reason for a block, and blocks through the store the links that share one link's
 * creator mark.
 */
#include "takedowns/operator_blocks.h"

#include "core/utf8_text.h"

std::optional<std::string> CheckedBlockReason(std::string_view text) {
  if (text.size() > MaxBlockReasonBytes || !IsPlainLine(text)) return std::nullopt;
  return std::string(TrimWhiteSpace(text));
}

CreatorBlock BlockLinksOfCreator(TakedownStore& store, const std::string& code, const std::string& reason) {
  CreatorBlock block{store.CreatorOf(code), {}};
  // For an unknown code or a mark not kept, change stays as default-made and nothing is blocked.
  if (block.creator && block.creator->state == CreatorMark::State::Kept) {
    block.change = store.BlockByCreator(block.creator->mark, reason);
  }
  return block;
}
