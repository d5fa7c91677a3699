// Many addresses shortened in one request, by the bulk page's form or by
// POST /api/batch, and what became of each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/refusal.h"

// Larger requests are refused whole, before anything is shortened.
inline constexpr size_t MaxBatchBodyBytes = 256 * 1024;
inline constexpr size_t MaxBatchUrls = 1000;
static_assert(MaxBatchBodyBytes == 256 * 1024 && MaxBatchUrls == 1000,
              "the refusal lines of text/gbk_messages.cpp name these limits");

struct BatchRequest {
  std::string type;               // one of TypeTokens
  std::vector<std::string> urls;  // as sent, in order
};

// One address of a batch and its short link, or the refusal that
// POST /url.php would have answered for it (a GBK line).
struct ShortenedLine {
  std::string url;
  Checked<std::string> link;
};
