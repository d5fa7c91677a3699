// The pages' clock: a fixed offset from UTC, named, and the days it counts.
#include <gtest/gtest.h>

#include "core/zone_time.h"

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::sys_days;

TEST(ZoneTimeTest, ReadsOnlyWholeSignedOffsets) {
  struct Case {
    std::string text;
    // nullopt when the text must be refused; zero is a valid offset, so it can't stand for
    // failure.
    std::optional<minutes> offset;
  };
  // The sign covers hours and minutes together: -05:30 is -330 minutes, not -270. The range ends
  // at 14:00 inclusive on both sides.
  const Case cases[] = {
      {"+08:00", hours(8)},
      {"-05:30", -(hours(5) + minutes(30))},
      {"+00:00", minutes(0)},
      {"-00:00", minutes(0)},
      {"+05:45", hours(5) + minutes(45)},
      {"+14:00", hours(14)},
      {"-14:00", -hours(14)},
      {"+14:01", std::nullopt},  // no place keeps it
      {"+15:00", std::nullopt},
      {"08:00", std::nullopt},   // the sign says which way
      {"+8:00", std::nullopt},
      {"+08:60", std::nullopt},
      {"+0800", std::nullopt},
      {"+08:00 ", std::nullopt},
      {"UTC+8", std::nullopt},
      {"+0a:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseZoneOffset(c.text), c.offset) << c.text;
}

TEST(ZoneTimeTest, ShowsTimesOnTheZonesClockWithItsName) {
  // 16:30 UTC is already the next day in China.
  const std::chrono::sys_seconds time = sys_days(std::chrono::year(2026) / 12 / 31) + hours(16) + minutes(30);
  struct Case {
    minutes offset;
    // The place name appears only for the China offset, and a zero offset is shown as plain UTC,
    // or as Z in the ISO form.
    std::string readable;
    std::string iso;
    // The calendar date read on the zone's clock, held as sys_days; it is not the UTC instant at
    // which that day begins.
    sys_days day;
  };
  const Case cases[] = {
      {ChinaStandardTime, "2027-01-01 00:30:00 北京时间 UTC+08:00", "2027-01-01T00:30:00+08:00",
       sys_days(std::chrono::year(2027) / 1 / 1)},
      {minutes(0), "2026-12-31 16:30:00 UTC", "2026-12-31T16:30:00Z", sys_days(std::chrono::year(2026) / 12 / 31)},
      {-(hours(5) + minutes(30)), "2026-12-31 11:00:00 UTC-05:30", "2026-12-31T11:00:00-05:30",
       sys_days(std::chrono::year(2026) / 12 / 31)},
      {hours(14), "2027-01-01 06:30:00 UTC+14:00", "2027-01-01T06:30:00+14:00",
       sys_days(std::chrono::year(2027) / 1 / 1)},
  };
  // One instant goes through every offset: at -05:30, 16:30 becomes 11:00 on the same day, while
  // at +14:00 it becomes 06:30 on the next, in a new year.
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatZoneOffset(c.offset));
    EXPECT_EQ(FormatZoneTime(time, c.offset), c.readable);
    EXPECT_EQ(FormatIsoZoneTime(time, c.offset), c.iso);
    EXPECT_EQ(DayAtOffset(time, c.offset), c.day);
    // What the formatter writes must be text the parser accepts, with the same sign and minutes.
    EXPECT_EQ(ParseZoneOffset(FormatZoneOffset(c.offset)), c.offset);
  }
  // A day starts at midnight on the zone's clock, not before.
  const std::chrono::sys_seconds midnight = sys_days(std::chrono::year(2026) / 6 / 1) - ChinaStandardTime;
  // This midnight is 16:00 UTC on 31 May; adding eight hours gives exactly 1 June 00:00, and one
  // second less still falls on 31 May.
  EXPECT_EQ(DayAtOffset(midnight, ChinaStandardTime), sys_days(std::chrono::year(2026) / 6 / 1));
  EXPECT_EQ(DayAtOffset(midnight - std::chrono::seconds(1), ChinaStandardTime), sys_days(std::chrono::year(2026) / 5 / 31));
}

}  // namespace
