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

// One line of a batch: an address and, when its maker chose one, the name
// wanted as its code.
struct BatchLine {
  std::string url;   // as sent
  std::string name;  // as sent; empty: a plain link

  bool operator==(const BatchLine&) const = default;
};

struct BatchRequest {
  std::string type;              // one of TypeTokens
  std::vector<BatchLine> lines;  // in order
};

// One address of a batch and its short link, or the refusal that
// POST /url.php would have answered for it (a GBK line).
struct ShortenedLine {
  std::string url;
  Checked<std::string> link;
  std::string name = "";  // the name the line asked for, as sent
};
