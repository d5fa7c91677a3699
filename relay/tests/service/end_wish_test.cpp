// What a page's fields and the API ask of a link's end: "expires" as days
// or a time and "max_visits" read, one table each, and the end a new link
// gets of it under the operator's bound.
#include "service/end_wish.h"

#include <gtest/gtest.h>

#include "core/gbk_messages.h"
#include "core/zone_time.h"

namespace {

using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using namespace std::chrono_literals;

// Each row gives a text and the one field it must fill, a fixed time or a lifetime, or else its
// refusal. Days become whole seconds: "0.5" is 43200, and "0.000001", 0.0864 of a second, is
// raised to 1. Times become UTC: "12:00-05:30" is 17:30, and a bare "2027-02-01" is midnight at
// +08:00, thus 16:00 on 31 January. Fractions of a second are dropped.
TEST(EndWishTest, ReadsExpiresAsDaysOrATime) {
  const struct {
    const char* text;
    std::optional<sys_seconds> at;
    std::optional<seconds> lifetime;
    // Null where the text is accepted, blank texts included.
    const char* refused;
  } cases[] = {
      {"", std::nullopt, std::nullopt, nullptr},  // asks for nothing
      {"   ", std::nullopt, std::nullopt, nullptr},
      {"30", std::nullopt, seconds(30 * 86400), nullptr},
      {" 7 ", std::nullopt, seconds(7 * 86400), nullptr},
      {"0.5", std::nullopt, seconds(43200), nullptr},
      {"0.000001", std::nullopt, seconds(1), nullptr},  // a second at least
      {"36500", std::nullopt, seconds(36500LL * 86400), nullptr},
      {"36501", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"0", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"0.0", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"-1", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"1e3", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {".5", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"5.", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"3 days", std::nullopt, std::nullopt, message::ExpiresMalformed},
      // Times: with their zone, in UTC, and on the pages' clock without one.
      {"2027-02-01T12:00:00Z", sys_days(2027y / 2 / 1) + 12h, std::nullopt, nullptr},
      {"2027-02-01T12:00:00+08:00", sys_days(2027y / 2 / 1) + 4h, std::nullopt, nullptr},
      {"2027-02-01T12:00-05:30", sys_days(2027y / 2 / 1) + 17h + 30min, std::nullopt, nullptr},
      {"2027-02-01T12:00:00.250Z", sys_days(2027y / 2 / 1) + 12h, std::nullopt, nullptr},
      {"2027-02-01 12:00", sys_days(2027y / 2 / 1) + 4h, std::nullopt, nullptr},
      {"2027-02-01", sys_days(2027y / 1 / 31) + 16h, std::nullopt, nullptr},
      {"2027-02-30", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"2027-02-01T24:00", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"2027-02-01T12", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"2027-02-01T12:00:60Z", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"2027-02-01T12:00:00.Z", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"2027-02-01T12:00+8", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"2027-02-01T12:00:00 Z", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"2027/02/01", std::nullopt, std::nullopt, message::ExpiresMalformed},
      {"tomorrow", std::nullopt, std::nullopt, message::ExpiresMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh wish for each row, so that a field filled by an earlier one cannot pass for this
    // one's.
    EndWish wish;
    // The zone counts only for times that name none: "2027-02-01 12:00" becomes 04:00 UTC, while
    // the same time with a Z stays 12:00.
    const auto refused = ReadExpires(c.text, ChinaStandardTime, wish);
    // Both sides turn "no refusal" into an empty text, which keeps the null pointer out of the
    // string comparison.
    EXPECT_EQ(refused ? refused->message : "", c.refused ? c.refused : "");
    if (refused) {
      EXPECT_EQ(refused->status, 400);
    }
    // Compared for refused rows too: a malformed text must leave both fields unset.
    EXPECT_EQ(wish.at, c.at);
    EXPECT_EQ(wish.lifetime, c.lifetime);
  }
}

// The range is 1 to 1000000, both ends included. The twenty nines exceed even 64 bits and must be
// refused, not wrapped into some number within the range.
TEST(EndWishTest, ReadsMaxVisitsAsAWholeNumberInRange) {
  const struct {
    const char* text;
    // Unset both for the text that asks nothing and for the refused ones; the loop tells them
    // apart by the text.
    std::optional<std::uint32_t> count;
  } cases[] = {
      {"", std::nullopt},       {"1", 1},
      {" 25 ", 25},             {"1000000", 1000000},
      {"0", std::nullopt},      {"1000001", std::nullopt},
      {"-3", std::nullopt},     {"+3", std::nullopt},
      {"2.5", std::nullopt},    {"1e3", std::nullopt},
      {"ten", std::nullopt},    {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EndWish wish;
    const auto refused = ReadMaxVisits(c.text, wish);
    EXPECT_EQ(wish.maxVisits, c.count);
    const bool asksNothing = std::string_view(c.text).empty();
    // "0" has no count and is not empty, so a refusal is due; "" has no count either but is
    // accepted.
    EXPECT_EQ(refused.has_value(), !c.count && !asksNothing);
    if (refused) {
      EXPECT_EQ(refused->message, message::MaxVisitsMalformed);
    }
  }
}

// The time and the lifetime are one part, the visits another. A line's 60 seconds therefore
// displace the batch's date but keep its 10 visits, and a line's 3 visits keep the date.
TEST(EndWishTest, ALinesWishStandsOverItsBatchsPartByPart) {
  // The fields go by position: time, lifetime, visits.
  const EndWish batch{sys_days(2027y / 3 / 1), std::nullopt, 10};
  EXPECT_EQ(OverBatch({}, batch), batch);
  EXPECT_EQ(OverBatch({std::nullopt, seconds(60), std::nullopt}, batch), (EndWish{std::nullopt, seconds(60), 10}));
  EXPECT_EQ(OverBatch({std::nullopt, std::nullopt, 3}, batch), (EndWish{sys_days(2027y / 3 / 1), std::nullopt, 3}));
}

// EndOf gets the present as an argument, so the rows can try the exact edges: a lifetime of ten
// days passes a bound of ten and one second more does not, and a time equal to now already counts
// as past.
TEST(EndWishTest, TheEndOfANewLinkUnderTheOperatorsBound) {
  const sys_seconds now = sys_days(2027y / 1 / 4) + 2h;
  // A bound of zero days means that there is none.
  const std::chrono::days none{0}, ten{10};
  const struct {
    const char* name;
    EndWish wish;
    std::chrono::days bound;
    LinkEnd end;
    // Empty where an end is expected; in the other rows the end column is not looked at.
    std::string refused;
  } cases[] = {
      {"nothing asked, no bound", {}, none, {}, ""},
      {"nothing asked: the bound", {}, ten, {now + ten, std::nullopt}, ""},
      {"visits alone: the bound's time too", {std::nullopt, std::nullopt, 5}, ten, {now + ten, 5}, ""},
      {"days", {std::nullopt, hours(36), std::nullopt}, none, {now + hours(36), std::nullopt}, ""},
      {"days up to the bound", {std::nullopt, ten, std::nullopt}, ten, {now + ten, std::nullopt}, ""},
      {"days past the bound", {std::nullopt, ten + seconds(1), std::nullopt}, ten, {}, message::ExpiresBeyondLimit(10)},
      {"a time ahead", {now + 1s, std::nullopt, 2}, none, {now + 1s, 2}, ""},
      {"now", {now, std::nullopt, std::nullopt}, none, {}, message::ExpiresPast},
      {"a time past", {now - 1s, std::nullopt, std::nullopt}, ten, {}, message::ExpiresPast},
      {"a time past the bound", {now + ten + 1s, std::nullopt, std::nullopt}, ten, {}, message::ExpiresBeyondLimit(10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked<LinkEnd> end = EndOf(c.wish, now, c.bound);
    if (c.refused.empty()) {
      // Asserted because value() is read next; a failure here ends the whole test, so later rows
      // do not run.
      ASSERT_TRUE(end.ok()) << end.refusal().message;
      EXPECT_EQ(end.value(), c.end);
    } else {
      ASSERT_FALSE(end.ok());
      EXPECT_EQ(end.refusal().message, c.refused);
      EXPECT_EQ(end.refusal().status, 400);
    }
  }
}

// The link ends at its time itself, not a second later: one second before it is still open with 2
// of its 3 visits made.
TEST(EndWishTest, TheEndingOfALinkAtAMoment) {
  const sys_seconds expires = sys_days(2027y / 2 / 1);
  // Earlier than the expiry, so that a question asked after both limits were reached shows which
  // one is given as the reason.
  const sys_seconds usedUp = expires - hours(5);
  const LinkEnd both{expires, 3};
  EXPECT_EQ(EndingOf(both, {2, std::nullopt}, expires - 1s).reason, EndReason::None);
  EXPECT_EQ(EndingOf(both, {2, std::nullopt}, expires).reason, EndReason::Expired);
  EXPECT_EQ(EndingOf(both, {2, std::nullopt}, expires).at, expires);
  // Used up before the time came: that is why, whenever it is asked.
  EXPECT_EQ(EndingOf(both, {3, usedUp}, expires + hours(1)).reason, EndReason::VisitsUsedUp);
  // The moment of the last visit, 19:00 on 31 January, not the expiry nor the time of asking.
  EXPECT_EQ(EndingOf(both, {3, usedUp}, expires + hours(1)).at, usedUp);
  // With neither limit set there is nothing that could end the link.
  EXPECT_EQ(EndingOf({}, {}, expires).reason, EndReason::None);
}

}  // namespace
