// Many addresses shortened in one request, by the bulk page's form or by
// POST /api/batch, and what became of each.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/refusal.h"
#include "service/end_wish.h"

// Larger requests are refused whole, before anything is shortened.
inline constexpr size_t MaxBatchBodyBytes = 256 * 1024;
inline constexpr size_t MaxBatchUrls = 1000;
static_assert(MaxBatchBodyBytes == 256 * 1024 && MaxBatchUrls == 1000,
              "the refusal lines of text/gbk_messages.cpp name these limits");

// One line of a batch: an address and, when its maker chose one, the name
// wanted as its code, and the end it asks for (its own over its batch's).
struct BatchLine {
  std::string url;   // as sent
  std::string name;  // as sent; empty: a plain link
  EndWish end = {};
  // Why the line is refused as it was read (its end was malformed), before
  // anything is asked of its address.
  std::optional<Refusal> refused = std::nullopt;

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
  LinkEnd end = {};       // its link's end, when it got a new one that has one
};
