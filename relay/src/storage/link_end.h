// When a link stops leading to its address: at a time, once it has been
// visited so many times, or at whichever comes first. A link without
// either never ends. Visits that count against the limit are counted by
// the database itself, so that relays sharing it end the link on exactly
// its last visit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/epoch_text.h"

inline constexpr std::uint32_t MinMaxVisits = 1;
inline constexpr std::uint32_t MaxMaxVisits = 1000000;

struct LinkEnd {
  std::optional<std::chrono::sys_seconds> expires;  // the link answers 410 from then on
  std::optional<std::uint32_t> maxVisits;           // MinMaxVisits to MaxMaxVisits

  bool any() const { return expires.has_value() || maxVisits.has_value(); }
  bool operator==(const LinkEnd&) const = default;
};

// Where a link with an end stands: its visits counted against the limit,
// and when the last of them was.
struct EndProgress {
  std::uint32_t visits = 0;
  std::optional<std::chrono::sys_seconds> visitsUsedUp = std::nullopt;

  bool operator==(const EndProgress&) const = default;
};

enum class EndReason { None, Expired, VisitsUsedUp };

// Why the link has ended by `now`, and when it did; None (and no time)
// while it still leads to its address.
struct Ending {
  EndReason reason = EndReason::None;
  std::optional<std::chrono::sys_seconds> at = std::nullopt;
};

// Whether a link that ends at `expires` (if at all) has ended by `now`.
inline bool ExpiredBy(const std::optional<std::chrono::sys_seconds>& expires, std::chrono::sys_seconds now) {
  return expires && now >= *expires;
}

inline Ending EndingOf(const LinkEnd& end, const EndProgress& progress, std::chrono::sys_seconds now) {
  // Visits are taken only before the time, so a limit reached came first.
  if (end.maxVisits && progress.visits >= *end.maxVisits) return {EndReason::VisitsUsedUp, progress.visitsUsedUp};
  if (ExpiredBy(end.expires, now)) return {EndReason::Expired, end.expires};
  return {};
}

// What a redirect of a link with an end found, the visit taken or not.
struct EndingVisit {
  enum class Outcome {
    NoLink,  // no link has the code (deleted meanwhile)
    Leads,   // the link leads to `address`; the visit was counted when asked to be
    Ended,   // its time has come or its visits are used up
  };
  Outcome outcome = Outcome::NoLink;
  std::string address = {};
};

// The ends' counts as the engines' statements take and give them, "" for
// none (their times: storage/epoch_text.h).
inline std::string CountText(const std::optional<std::uint32_t>& count) {
  return count ? std::to_string(*count) : std::string();
}
inline std::optional<std::uint32_t> CountOfText(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(text));
}
