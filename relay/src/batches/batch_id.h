// The id of a batch: the only key to its page, so it must not be guessed.
#pragma once

#include <string>
#include <string_view>

// 22 characters of 0-9, A-Z, a-z, each drawn evenly from the kernel's
// random source: 131 random bits, more than 128.
inline constexpr size_t BatchIdLength = 22;

std::string MintBatchId();

// Whether `text` has the form of a batch id.
bool IsBatchId(std::string_view text);
