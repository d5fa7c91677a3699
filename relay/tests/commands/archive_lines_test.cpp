// Links as archive lines: written and read back the same, and every kind
// of malformed line told apart without taking any of it.
#include "commands/link_archive_lines.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

TEST(ArchiveLines, ALinkIsWrittenAsOneLineAndReadBackTheSame) {
  // The three exact texts further down pick links 0, 4 and 9 by position, so a new entry belongs
  // at the end. The 9000000000 visits do not fit 32 bits. Mrk1, Mrk2 and the rest keep three
  // states of the creator apart: a mark, an empty one, and none recorded. End1 has only a time,
  // End2 only a number of visits, End3 both.
  const ArchivedLink links[] = {
      {"Ab3dE5x", "t.cn", "http://example.com/", sys_days(2026y / 12 / 30) + 12h + 5s, {}},
      {"Zz9", "dwz.cn", "http://例子.测试/路径?q=\"中文\"&x='y'\\z", sys_days(2026y / 1 / 2),
       {{sys_days(2026y / 1 / 2), 1}, {sys_days(2026y / 2 / 1), 9000000000}}},
      {"long", "is.gd", "http://example.com/" + std::string(2000, 'a'), sys_days(2026y / 6 / 1), {}},
      {"Blk1", "t.cn", "http://example.com/phish", sys_days(2026y / 3 / 4), {{sys_days(2026y / 3 / 4), 2}},
       ArchivedBlock{sys_days(2026y / 3 / 5) + 1h + 2min + 3s, "仿冒\"银行\" 'x' \\ </script>"}},
      {"Blk2", "t.cn", "http://example.com/quiet", sys_days(2026y / 3 / 4), {}, ArchivedBlock{sys_days(2026y / 3 / 6), ""}},
      {"Mrk1", "t.cn", "http://example.com/marked", sys_days(2026y / 3 / 4), {}, std::nullopt, "0123456789abcdef"},
      {"Mrk2", "t.cn", "http://example.com/cleared", sys_days(2026y / 3 / 4), {}, std::nullopt, ""},
      {"End1", "t.cn", "http://example.com/timed", sys_days(2026y / 3 / 4), {}, std::nullopt, std::nullopt, false,
       LinkEnd{sys_days(2026y / 4 / 1) + 16h, std::nullopt}},
      {"End2", "t.cn", "http://example.com/limited", sys_days(2026y / 3 / 4), {{sys_days(2026y / 3 / 4), 3}},
       std::nullopt, std::nullopt, true, LinkEnd{std::nullopt, 100}, EndProgress{3, std::nullopt}},
      {"End3", "t.cn", "http://example.com/used-up", sys_days(2026y / 3 / 4), {}, std::nullopt, std::nullopt, false,
       LinkEnd{sys_days(2026y / 4 / 1), 5}, EndProgress{5, sys_days(2026y / 3 / 5) + 7h}},
  };
  for (const ArchivedLink& link : links) {
    const std::string line = ArchiveLine(link);
    // An archive holds one link a line, so a raw line break would split the link in two.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto read = ParseArchiveLine(line);
    // The message asks for the variant's string, which it holds only when the reading failed; it
    // is evaluated only then. The assertion must come before the `std::get` below, which would
    // throw on an error text.
    ASSERT_TRUE(std::holds_alternative<ArchivedLink>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<ArchivedLink>(read), link);
  }
  // The exact text is fixed here, because a round trip alone would not notice writer and reader
  // changing together. Empty visits are still written as {}, while a block, creator or end that is
  // not there leaves no field.
  EXPECT_EQ(ArchiveLine(links[0]),
            R"({"code":"Ab3dE5x","type":"t.cn","address":"http://example.com/","created":"2026-12-30T12:00:05Z","visits":{}})");
  // A block without a reason still writes the empty reason, and midnight is written out in full.
  EXPECT_EQ(ArchiveLine(links[4]),
            R"({"code":"Blk2","type":"t.cn","address":"http://example.com/quiet","created":"2026-03-04T00:00:00Z",)"
            R"("visits":{},"blocked":{"at":"2026-03-06T00:00:00Z","reason":""}})");
  // The end's own count is 5 although the daily visits are empty: it comes from the link's
  // progress and is not summed from the days.
  EXPECT_EQ(ArchiveLine(links[9]),
            R"({"code":"End3","type":"t.cn","address":"http://example.com/used-up","created":"2026-03-04T00:00:00Z",)"
            R"("visits":{},"end":{"expires":"2026-04-01T00:00:00Z","max_visits":5,"visits":5,)"
            R"("used_up":"2026-03-05T07:00:00Z"}})");
  // null stands for no block, as the field's absence does.
  const auto unblocked = ParseArchiveLine(
      R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-12-30T12:00:00Z","visits":{},"blocked":null})");
  // Only the block may be null: the malformed lines of the next test include a null creator and a
  // null end, both refused.
  ASSERT_TRUE(std::holds_alternative<ArchivedLink>(unblocked));
  EXPECT_FALSE(std::get<ArchivedLink>(unblocked).block);
}

TEST(ArchiveLines, AMalformedLineSaysWhy) {
  // The opening brace and the code are left to each case. Those that add a field cut the last
  // character, the closing brace, and put it back after their addition; left in place, it would
  // end the object early and the line would fail merely as not JSON.
  const std::string good = R"("type":"t.cn","address":"http://x/","created":"2026-12-30T12:00:00Z","visits":{}})";
  // Several cases sit just past a limit: a code of 33 characters, a reason of 501, creators of 15
  // and 17 digits where 16 are right, and 1000001 visits at most. An address of 2109 characters is
  // refused, while the 2019 of the link named "long" above pass. Within an end the fields must
  // agree: 6 visits of 5 are too many, a count needs a maximum, and 4 of 5 cannot be used up.
  const struct {
    std::string line;
    // A part of the message, not the whole, so the wording around it may change; the name of the
    // field at fault must stay.
    const char* why;
  } cases[] = {
      {"", "not JSON"},
      {"{\"code\":\"a\",", "not JSON"},
      {"\"text\"", "not a JSON object"},
      {"{\"code\":\"\"," + good, "\"code\""},
      {"{\"code\":\"a/b\"," + good, "\"code\""},
      {"{\"code\":\"" + std::string(33, 'a') + "\"," + good, "\"code\""},
      {"{\"code\":7," + good, "\"code\""},
      {R"({"code":"a","type":"bit.ly","address":"http://x/","created":"2026-12-30T12:00:00Z","visits":{}})", "\"type\""},
      {R"({"code":"a","type":"t.cn","address":"","created":"2026-12-30T12:00:00Z","visits":{}})", "\"address\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/\u0000","created":"2026-12-30T12:00:00Z","visits":{}})",
       "control character"},
      {R"({"code":"a","type":"t.cn","address":"http://x/\n","created":"2026-12-30T12:00:00Z","visits":{}})",
       "control character"},
      {"{\"code\":\"a\",\"type\":\"t.cn\",\"address\":\"http://x/" + std::string(2100, 'a') +
           "\",\"created\":\"2026-12-30T12:00:00Z\",\"visits\":{}}",
       "\"address\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-12-30 12:00:00","visits":{}})", "\"created\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-02-30T12:00:00Z","visits":{}})", "\"created\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/","visits":{}})", "\"created\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-12-30T12:00:00Z","visits":[]})", "\"visits\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-12-30T12:00:00Z","visits":{"2026-12-30":0}})",
       "\"visits\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-12-30T12:00:00Z","visits":{"2026-12-30":1.5}})",
       "\"visits\""},
      {R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-12-30T12:00:00Z","visits":{"yesterday":1}})",
       "\"visits\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"lifted\":true}", "unknown field \"lifted\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"blocked\":true}", "\"blocked\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"blocked\":\"spam\"}", "\"blocked\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"blocked\":{\"reason\":\"x\"}}", "\"blocked\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) +
           ",\"blocked\":{\"at\":\"2026-12-30T12:00:00Z\",\"reason\":\"x\",\"by\":\"me\"}}",
       "\"blocked\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"blocked\":{\"at\":\"yesterday\",\"reason\":\"x\"}}",
       "\"at\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"blocked\":{\"at\":\"2026-12-30T12:00:00Z\",\"reason\":7}}",
       "\"blocked\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) +
           ",\"blocked\":{\"at\":\"2026-12-30T12:00:00Z\",\"reason\":\"two\\nlines\"}}",
       "\"reason\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) +
           ",\"blocked\":{\"at\":\"2026-12-30T12:00:00Z\",\"reason\":\"" + std::string(501, 'r') + "\"}}",
       "\"reason\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"creator\":\"0123456789ABCDEF\"}", "\"creator\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"creator\":\"0123456789abcde\"}", "\"creator\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"creator\":\"0123456789abcdef0\"}", "\"creator\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"creator\":\"0123456789abcdeg\"}", "\"creator\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"creator\":null}", "\"creator\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"creator\":198}", "\"creator\""},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"end\":{}}", "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"end\":null}", "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"end\":{\"expires\":\"soon\"}}", "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"end\":{\"max_visits\":0}}", "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"end\":{\"max_visits\":1000001}}",
       "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"end\":{\"max_visits\":5,\"visits\":6}}",
       "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) +
           ",\"end\":{\"expires\":\"2026-12-30T12:00:00Z\",\"visits\":1}}",
       "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) +
           ",\"end\":{\"max_visits\":5,\"visits\":4,\"used_up\":\"2026-12-30T12:00:00Z\"}}",
       "\"end\" is not"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) + ",\"end\":{\"max_visits\":5,\"by\":1}}",
       "\"end\" is not"},
      // A key twice, at the top or within a field, whichever value wins.
      {"{\"code\":\"a\",\"code\":\"b\"," + good, "names \"code\" twice"},
      {"{\"code\":\"a\",\"address\":\"http://y/\"," + good, "names \"address\" twice"},
      {R"({"code":"a","type":"t.cn","address":"http://x/","created":"2026-12-30T12:00:00Z",)"
       R"("visits":{"2026-12-30":1,"2026-12-30":5}})",
       "names \"2026-12-30\" twice"},
      {"{\"code\":\"a\"," + good.substr(0, good.size() - 1) +
           ",\"blocked\":{\"at\":\"2026-12-30T12:00:00Z\",\"reason\":\"x\",\"reason\":\"y\"}}",
       "names \"reason\" twice"},
      // The same key spelled with an escape is the same key.
      {"{\"code\":\"a\",\"c\\u006fde\":\"b\"," + good, "names \"code\" twice"},
      {"{\"code\":\"a\",\"\\u001b[2J\":1,\"\\u001b[2J\":2," + good, "names \"?[2J\" twice"},
  };
  // In the last case the repeated key is also an unknown one, and the message must still speak of
  // the repetition. Its escape character comes out as a question mark, so printing the message
  // sends no control sequence to a terminal.
  for (const auto& each : cases) {
    // Cut to 120 characters, which keeps the address of over 2000 out of the trace; a shorter
    // line, even the empty one, is taken whole.
    SCOPED_TRACE(each.line.substr(0, 120));
    const auto read = ParseArchiveLine(each.line);
    // The result is either a link or an error text, so holding the text proves that no half-read
    // link came back with it.
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_NE(std::get<std::string>(read).find(each.why), std::string::npos) << std::get<std::string>(read);
  }
}

}  // namespace
