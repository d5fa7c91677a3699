/*
 * Mints batch ids with the minting used for codes, and checks an id's form alone, not whether its
 * batch exists.
 */
#include "batches/batch_id.h"

#include <algorithm>

#include "core/ascii_text.h"
#include "service/code_minting.h"

std::string MintBatchId() { return MintCode(BatchIdLength); }

bool IsBatchId(std::string_view text) {
  return text.size() == BatchIdLength && std::all_of(text.begin(), text.end(), [](char c) {
           return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}
