// What a page's fields or the API's JSON ask of a link's end, read before
// the clock is: a time, or a number of days from when the link is made,
// and a limit on its visits; and the end a new link gets of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/refusal.h"
#include "storage/link_end.h"

// The longest a link may be asked to live, in days, when the operator set
// no bound of its own: a hundred years.
inline constexpr double MaxEndDays = 36500;

struct EndWish {
  std::optional<std::chrono::sys_seconds> at;    // "expires" as a time
  std::optional<std::chrono::seconds> lifetime;  // "expires" as a number of days
  std::optional<std::uint32_t> maxVisits;

  bool any() const { return at || lifetime || maxVisits; }
  bool operator==(const EndWish&) const = default;
};

// A line's wish over its batch's: each of "expires" and "max_visits" that
// the line gives stands instead of the batch's.
EndWish OverBatch(const EndWish& line, const EndWish& batch);

// "expires" as text into `wish`: a number of days (above 0, at most
// MaxEndDays, a decimal fraction allowed) or a time as ParseTimeAtOffset
// reads it, on the clock of `offset` when it names no zone. Its refusal
// otherwise; "" asks nothing.
std::optional<Refusal> ReadExpires(std::string_view text, std::chrono::minutes offset, EndWish& wish);
// The same for a number of days given as a number.
std::optional<Refusal> ReadExpiresDays(double days, EndWish& wish);
// "max_visits" as text: a whole number from MinMaxVisits to MaxMaxVisits;
// "" asks nothing.
std::optional<Refusal> ReadMaxVisits(std::string_view text, EndWish& wish);

// The end of a link made at `now` that `wish` asks for, under the
// operator's bound of `maxLifetime` (zero: none), which is also the end
// of a link that asks for no time: a time that has passed, or one past
// the bound, is refused, never moved.
Checked<LinkEnd> EndOf(const EndWish& wish, std::chrono::sys_seconds now, std::chrono::days maxLifetime);
