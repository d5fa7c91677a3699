/*
 * Reads what is asked of a link's end into an EndWish, which EndOf() later turns into a LinkEnd
 * against the current time. A reader changes the wish only once its value has passed, so blank or
 * refused input leaves it as it was. Reading a time clears the lifetime and the reverse, since
 * EndOf() looks at the time first.
 */
#include "service/end_wish.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/ascii_text.h"
#include "core/gbk_messages.h"
#include "core/utf8_text.h"
#include "core/zone_time.h"

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsAsciiDigit(c); });
}

// "30" or "0.5": digits, and a fraction's after one point.
bool IsDecimal(std::string_view text) {
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return AllDigits(text);
  return AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
}

}  // namespace

EndWish OverBatch(const EndWish& line, const EndWish& batch) {
  EndWish wish = line;
  // Time and lifetime are one choice: a line asking for 2 days must not also inherit the batch's
  // fixed time, which EndOf() would prefer.
  if (!line.at && !line.lifetime) {
    wish.at = batch.at;
    wish.lifetime = batch.lifetime;
  }
  if (!line.maxVisits) wish.maxVisits = batch.maxVisits;
  return wish;
}

std::optional<Refusal> ReadExpiresDays(double days, EndWish& wish) {
  // NaN compares false with everything, so only the finite check stops it before the rounding.
  if (!std::isfinite(days) || days <= 0 || days > MaxEndDays) return Refusal{400, message::ExpiresMalformed};
  // A second at least, so that a tiny fraction still asks for an end.
  wish.lifetime = std::max(std::chrono::seconds(1), std::chrono::seconds(std::llround(days * 86400)));
  wish.at.reset();
  return std::nullopt;
}

std::optional<Refusal> ReadExpires(std::string_view text, std::chrono::minutes offset, EndWish& wish) {
  text = TrimWhiteSpace(text);
  if (text.empty()) return std::nullopt;
  // Keeps signs and exponents such as "1e3" from being read as days; they go on to the time
  // parser.
  if (IsDecimal(text)) {
    double days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error != std::errc() || end != text.data() + text.size()) return Refusal{400, message::ExpiresMalformed};
    return ReadExpiresDays(days, wish);
  }
  const auto at = ParseTimeAtOffset(text, offset);
  if (!at) return Refusal{400, message::ExpiresMalformed};
  wish.at = at;
  wish.lifetime.reset();
  return std::nullopt;
}

std::optional<Refusal> ReadMaxVisits(std::string_view text, EndWish& wish) {
  text = TrimWhiteSpace(text);
  if (text.empty()) return std::nullopt;
  std::uint32_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // A count too large for 32 bits sets `error` rather than wrapping round.
  if (!AllDigits(text) || error != std::errc() || end != text.data() + text.size() || count < MinMaxVisits ||
      count > MaxMaxVisits) {
    return Refusal{400, message::MaxVisitsMalformed};
  }
  wish.maxVisits = count;
  return std::nullopt;
}

Checked<LinkEnd> EndOf(const EndWish& wish, std::chrono::sys_seconds now, std::chrono::days maxLifetime) {
  LinkEnd end;
  end.maxVisits = wish.maxVisits;
  if (wish.at) {
    if (*wish.at <= now) return Refusal{400, message::ExpiresPast};
    end.expires = wish.at;
  } else if (wish.lifetime) {
    end.expires = now + *wish.lifetime;
  }
  if (maxLifetime.count() > 0) {
    // With a bound of 30 days, a wish for 45 is refused, while one without a time ends 30 days
    // from `now`.
    const std::chrono::sys_seconds latest = now + maxLifetime;
    if (end.expires && *end.expires > latest) {
      return Refusal{400, message::ExpiresBeyondLimit(static_cast<long>(maxLifetime.count())), 0, "bad_end"};
    }
    if (!end.expires) end.expires = latest;
  }
  return end;
}
