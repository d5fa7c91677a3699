/*
 * Checks what the relay's web pages are made of by calling the renderers and helpers directly and
 * examining the strings they return; no server runs. The lower layers come first: Markup's
 * escaping, FillTemplate, the conversions of text and time, and the visit chart. The info and bulk
 * pages built on them follow, then the embedded files and the security headers. Figures, Today and
 * the Hostile pair are the shared input, none of which a test changes, so the order of the tests
 * does not matter. ExpectNothingInline ties the pages to the policy pinned in the last test: a
 * page that fails it would be partly blocked by the browser.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "core/utc_time.h"
#include "core/utf8_repair.h"
#include "core/zone_time.h"
#include "web/bulk_page.h"
#include "web/info_page.h"
#include "web/markup.h"
#include "web/page_headers.h"
#include "web/static_files.h"
#include "web/visit_chart.h"
#include "web/web_files.h"

namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;
using testing::HasSubstr;
using testing::Not;

// Fixed instead of read from the clock, so the dates expected below hold on any day. The 30-day
// window that ends here begins on 2026-03-02.
const sys_days Today = sys_days(std::chrono::year(2026) / 3 / 31);
// An address with a script tag, both kinds of quotes, an ampersand and a "> that would close an
// attribute and its tag, so one string tests escaping in element text and in attribute values
// alike.
constexpr const char* Hostile = R"(http://x.com/?q=<script>alert('x')</script>&a="b"&c="><img src=x onerror=alert(1)>)";
// Written out by hand and not made with Markup::Text, so that a change in the escaping shows up as
// a difference. Five characters are replaced: < > & " and '.
constexpr const char* HostileEscaped =
    "http://x.com/?q=&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;a=&quot;b&quot;&amp;c=&quot;&gt;&lt;img "
    "src=x onerror=alert(1)&gt;";

// Every piece of `page` from an `open` to the next `close`, both included.
std::vector<std::string> Pieces(const std::string& page, const std::string& open, const std::string& close) {
  std::vector<std::string> pieces;
  // The search goes on one character after the last opening, not after the closing, so pieces that
  // overlap or nest are found as well. An opening with no closing after it ends the search and
  // adds nothing.
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    const size_t end = page.find(close, at);
    if (end == std::string::npos) break;
    // The length runs to the end of the closing text: with an opening at 10 and "</tr>" at 30, it
    // is 30 + 5 - 10 = 25 characters.
    pieces.push_back(page.substr(at, end + close.size() - at));
  }
  return pieces;
}

// Text is taken as plain text whatever it looks like, so an entity already in it is escaped again
// and reads on the page just as it was typed. Escaping twice by mistake would therefore show.
// Bytes that are not UTF-8 become U+FFFD, which keeps the page itself valid.
TEST(MarkupTest, TextEscapesEverythingThatCouldOpenMarkup) {
  struct Case {
    std::string text;
    std::string html;
  };
  const Case cases[] = {
      {"plain text 中文", "plain text 中文"},
      {Hostile, HostileEscaped},
      {"</textarea><script>x()</script>", "&lt;/textarea&gt;&lt;script&gt;x()&lt;/script&gt;"},
      {"&amp; stays as written", "&amp;amp; stays as written"},
      {"{{title}}", "{{title}}"},  // not a slot once it is text
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(Markup::Text(c.text).html(), c.html) << c.text;
}

// Each byte that belongs to no valid sequence gets a U+FFFD of its own: the two bytes left of a
// cut sequence give two, an encoded surrogate gives three. Valid characters around them are
// untouched. A NUL is valid UTF-8 and stays; that case passes its length because a plain literal
// would end at the NUL.
TEST(MarkupTest, RepairUtf8ReplacesOnlyWhatIsNotUtf8) {
  struct Case {
    std::string text;
    std::string repaired;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"例子。测试 ok", "例子。测试 ok"},
      {"\x80x", R + "x"},                          // a lone continuation byte
      {"a\xE4\xBD", "a" + R + R},                  // a sequence cut short
      {"\xC0\xAF", R + R},                         // an overlong '/'
      {"\xED\xA0\x80", R + R + R},                 // a surrogate
      {"\xF0\x9F\x98\x80\xFE", "\xF0\x9F\x98\x80" + R},  // valid, then not
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(RepairUtf8(c.text), c.repaired) << testing::PrintToString(c.text);
}

TEST(MarkupTest, OnlyWebAddressesBecomeLinks) {
  struct Case {
    std::string link;
    std::string html;
  };
  const Case cases[] = {
      {"http://127.0.0.1/Abc1234", R"(<a href="http://127.0.0.1/Abc1234">http://127.0.0.1/Abc1234</a>)"},
      {"HTTPS://s.example/x", R"(<a href="HTTPS://s.example/x">HTTPS://s.example/x</a>)"},
      {R"x(http://x/"onmouseover="a())x",
       R"x(<a href="http://x/&quot;onmouseover=&quot;a()">http://x/&quot;onmouseover=&quot;a()</a>)x"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"JavaScript:alert(1)", "JavaScript:alert(1)"},
      {" javascript:alert(1)", " javascript:alert(1)"},
      {"data:text/html,<b>", "data:text/html,&lt;b&gt;"},
      {"//evil.example/", "//evil.example/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Markup::Link(c.link).html(), c.html) << c.link;
  // The second argument is written into the tag after href. Markup::Trusted does not escape, so it
  // must only ever be given markup written in the program, not text from a request.
  EXPECT_EQ(Markup::Link("http://a/", Markup::Trusted("id=\"x\"")).html(), R"(<a href="http://a/" id="x">http://a/</a>)");
}

// Template and values must match both ways: a slot without a value, a value without a slot and a
// slot that is never closed all throw std::logic_error, since each is a mistake in the program and
// not in a request. One value may fill several slots, as a does here.
TEST(MarkupTest, FillTemplateFillsEverySlotAndRefusesMismatches) {
  EXPECT_EQ(FillTemplate("<b>{{a}}</b>{{b}}{{a}}", {{"a", Markup::Text("<")}, {"b", Markup::Trusted("<i>")}}).html(),
            "<b>&lt;</b><i>&lt;");
  EXPECT_EQ(FillTemplate("no slots", {}).html(), "no slots");
  EXPECT_THROW(FillTemplate("{{missing}}", {}), std::logic_error);
  EXPECT_THROW(FillTemplate("{{a}}", {{"a", Markup()}, {"unused", Markup()}}), std::logic_error);
  EXPECT_THROW(FillTemplate("{{a", {{"a", Markup()}}), std::logic_error);
  // A value is not read again for slots: text that looks like one stays.
  EXPECT_EQ(FillTemplate("{{a}}", {{"a", Markup::Text("{{a}}")}}).html(), "{{a}}");
}

// The message constants are GBK while the pages and JSON are UTF-8, so refusals pass through this
// conversion on their way out. Bytes that are not GBK turn into U+FFFD and the text around them
// survives. The literals are split after \xFF and \xBD because the b that follows would otherwise
// be read as one more hex digit.
TEST(GbkToUtf8Test, TurnsTheRelaysRefusalsIntoUtf8) {
  EXPECT_EQ(Utf8FromGbk(message::NotFound), "短链不存在");
  EXPECT_EQ(Utf8FromGbk(message::AddressTooLong), "地址太长（最多 2048 字节）");
  EXPECT_EQ(Utf8FromGbk(message::UpstreamStatus(502)), "上游短链服务出错（HTTP 502）");
  // RefusalText converts the message alone; the status is not part of the text.
  EXPECT_EQ(RefusalText({400, message::BadScheme}), "只能缩短 http 或 https 地址");
  EXPECT_EQ(Utf8FromGbk(""), "");
  // Not GBK: a byte no GBK sequence starts with, and a lead byte cut off.
  EXPECT_EQ(Utf8FromGbk("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8FromGbk(std::string(message::NotFound) + "\xB6"), "短链不存在\xEF\xBF\xBD");
  // Longer than one conversion buffer.
  const std::string many(300, 'x');
  EXPECT_EQ(Utf8FromGbk(many + message::NotFound), many + "短链不存在");
}

// ParseDay takes exactly four, two and two digits with hyphens, and only days that exist: 29
// February is read for 2024 but not for 2026. Anything else gives nullopt, with no attempt to
// repair it.
TEST(UtcTimeTest, FormatsAndReadsDays) {
  EXPECT_EQ(FormatDay(sys_days(std::chrono::year(2024) / 2 / 29)), "2024-02-29");
  EXPECT_EQ(FormatDay(sys_days()), "1970-01-01");
  EXPECT_EQ(ParseDay("2024-02-29"), sys_days(std::chrono::year(2024) / 2 / 29));
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-1-01", "2026-01-1x", "+026-01-01", "2026/01/01", ""}) {
    EXPECT_EQ(ParseDay(bad), std::nullopt) << bad;
  }
  // Late in the evening on purpose, so that a day found by rounding to the nearest, not down,
  // would come out as 2 March.
  const std::chrono::sys_seconds time = sys_days(std::chrono::year(2026) / 3 / 1) + std::chrono::hours(23) +
                                        std::chrono::minutes(5) + std::chrono::seconds(9);
  EXPECT_EQ(FormatIsoTime(time), "2026-03-01T23:05:09Z");
  EXPECT_EQ(FormatZoneTime(time, std::chrono::minutes(0)), "2026-03-01 23:05:09 UTC");
  EXPECT_EQ(UtcDay(time), sys_days(std::chrono::year(2026) / 3 / 1));
}

// A height is the value's share of the largest value, scaled to 100 and rounded: 1 of 3 gives 33.
// 1 of 1000 would round to 0 and is raised to 1, so that only days without visits have no height.
// When all values are 0 there is no largest to divide by, and the heights stay 0. In the last case
// 9000000000000000000 times 100 does not fit in 64 bits, so the scaling must not multiply that
// way.
TEST(VisitChartTest, BarsAreInProportionToTheLargestDay) {
  struct Case {
    std::vector<std::int64_t> values;
    std::vector<int> heights;
  };
  const Case cases[] = {
      {{}, {}},
      {{0, 0, 0}, {0, 0, 0}},
      {{5}, {100}},
      {{1, 2, 4}, {25, 50, 100}},
      {{1, 3}, {33, 100}},                  // rounded
      {{1, 1000}, {1, 100}},                // a day with visits stays visible
      {{0, 9000000000000000000}, {0, 100}},  // no overflow
  };
  for (const Case& c : cases) EXPECT_EQ(BarHeights(c.values, 100), c.heights) << testing::PrintToString(c.values);
}

// The stored days are sparse, the result is not: exactly 30 entries from 2026-03-02 to today, with
// 0 for each day that has no record. The 30 visits of 40 days ago, 19 February, lie before the
// window and are dropped, though they remain in the total of 42.
TEST(VisitChartTest, LastDaysAreEveryDayOfTheWindowOldestFirst) {
  const LinkVisits visits{42, {{Today - std::chrono::days(40), 30}, {FirstChartDay(Today), 2}, {Today, 10}}};
  const std::vector<DailyVisits> days = LastDays(visits, Today);
  ASSERT_EQ(days.size(), 30u);
  EXPECT_EQ(days.front(), (DailyVisits{sys_days(std::chrono::year(2026) / 3 / 2), 2}));
  EXPECT_EQ(days.back(), (DailyVisits{Today, 10}));
  // Indexes 1 to 28, the days between the two that have visits.
  for (size_t i = 1; i + 1 < days.size(); ++i) EXPECT_EQ(days[i].visits, 0) << i;
}

// The largest day sets the scale: 6 visits are 180 high, so 3 are 90. SVG measures y downwards, so
// a taller bar starts at a smaller y; both end on the same base line, 102 + 90 = 12 + 180 = 192.
// The bars are two days apart and 39 units in x, and the empty day between them keeps its place.
TEST(VisitChartTest, DrawsOneBarPerDayWithVisits) {
  const LinkVisits visits{9, {{Today - std::chrono::days(2), 3}, {Today, 6}}};
  const std::string svg = RenderVisitChart(LastDays(visits, Today)).html();
  // Days without visits get no bar; heights are in proportion, 180 high at most.
  EXPECT_THAT(Pieces(svg, "<rect", "</rect>"),
              testing::ElementsAre(
                  R"(<rect class="bar" x="584" y="102" width="14" height="90"><title>2026-03-29：3 次</title></rect>)",
                  R"(<rect class="bar" x="623" y="12" width="14" height="180"><title>2026-03-31：6 次</title></rect>)"));
  EXPECT_THAT(svg, HasSubstr(">03-02</text>"));
  EXPECT_THAT(svg, HasSubstr(">03-31</text>"));
  EXPECT_THAT(svg, HasSubstr("最多 6 次"));
}

// A link whose figures differ enough to be told apart on the page: 17 visits in all but 4 + 3 = 7
// within the window, and a creation time of 08:00 UTC, which is 16:00 in Beijing. The address is
// the hostile one, so the info page tests also exercise escaping. Each call returns a new value,
// which a test may alter freely.
LinkDetails Figures() {
  return {"Abc1234",
          "t.cn",
          Hostile,
          "http://127.0.0.1:8086/Abc1234",
          sys_days(std::chrono::year(2026) / 1 / 15) + std::chrono::hours(8),
          {17, {{Today - std::chrono::days(1), 4}, {Today, 3}}},
          Today};
}

// What a strict Content-Security-Policy would block, or what would let a
// page run anything but its own script file.
void ExpectNothingInline(const std::string& page) {
  // A script tag may stand only if it is empty: the pattern matches when the character after the
  // tag is anything but <, so a tag with src that closes at once passes.
  EXPECT_THAT(page, Not(testing::ContainsRegex("<script[^>]*>[^<]")));
  EXPECT_THAT(page, Not(HasSubstr("<style")));
  EXPECT_THAT(page, Not(HasSubstr(" style=")));
  // Looks for event attributes inside real tags only. Escaped text such as &lt;img src=x onerror=
  // has no < of its own, and the pattern cannot run past a >, so the hostile address shown as text
  // does not set it off.
  EXPECT_THAT(page, Not(testing::ContainsRegex("<[a-z][^>]* on[a-z]+=")));
  // Rejects the word anywhere, even as harmless text, so this helper does not suit a page that is
  // meant to show such an address.
  EXPECT_THAT(page, Not(HasSubstr("javascript:")));
  EXPECT_THAT(page, Not(HasSubstr("{{"))) << "a slot left unfilled";
}

// The address appears twice, once in readable form and once as stored, and neither is a link. For
// this address the two read the same; the next test uses one where they differ.
TEST(InfoPageTest, ShowsTheFiguresAndTheAddressOnlyAsText) {
  const std::string page = RenderInfoPage(Figures(), ChinaStandardTime);
  EXPECT_THAT(page, HasSubstr("<meta charset=\"utf-8\">"));
  EXPECT_THAT(page, HasSubstr("<title>短链 Abc1234 的访问统计</title>"));
  EXPECT_THAT(page, HasSubstr(R"(<dd id="short-link"><a href="http://127.0.0.1:8086/Abc1234">)"));
  EXPECT_THAT(page, HasSubstr(std::string(R"(<span id="address">)") + HostileEscaped + "</span>"));
  EXPECT_THAT(page, HasSubstr(std::string(R"(<code id="stored-address">)") + HostileEscaped + "</code>"));
  EXPECT_THAT(page, HasSubstr(R"(<time id="created" datetime="2026-01-15T16:00:00+08:00">)"
                              "2026-01-15 16:00:00 北京时间 UTC+08:00</time>"));
  EXPECT_THAT(page, HasSubstr(R"(<span id="visits">17</span> 次)"));
  // What made the link: this relay, which mints every stored link, under
  // the type it was asked for; never a name that reads as another service.
  EXPECT_THAT(page, HasSubstr(R"(<dt>生成方</dt><dd id="made-by">本中转服务（类型 <span id="type">t.cn</span>）</dd>)"));
  EXPECT_THAT(page, Not(HasSubstr("短链服务")));
  // The caption sums the 30 days shown, 4 + 3 = 7, while the figure above it is the link's total
  // of 17. Mixing the two up would fail here.
  EXPECT_THAT(page, HasSubstr("2026-03-02 至 2026-03-31（北京时间 UTC+08:00），共 7 次"));
  EXPECT_THAT(page, HasSubstr("<svg class=\"chart\""));
  // The one image is the link's QR code, from the path beside its page.
  EXPECT_THAT(Pieces(page, "<img", ">"),
              testing::ElementsAre(R"(<img id="qr-code" src="Abc1234.svg" width="160" height="160" )"
                                   R"(alt="短链 Abc1234 的二维码">)"));
  ExpectNothingInline(page);
  EXPECT_THAT(page, Not(HasSubstr("<script"))) << "the info page needs no script";
}

// The readable form turns the punycode host back into its characters and decodes %E8%B7%AF and
// %E4%B8%AD. Two escapes must stay: %3C, which would be a <, and %E2%80%AE, the right-to-left
// override, which would reverse the order in which the rest of the address is displayed. The
// stored form is shown beside it unchanged, so the exact target can still be read.
TEST(InfoPageTest, ShowsTheAddressAsTypedBesideItsStoredForm) {
  LinkDetails figures = Figures();
  figures.address = "http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%3C?q=%E4%B8%AD%E2%80%AE";
  const std::string page = RenderInfoPage(figures, ChinaStandardTime);
  // Decoded, and still escaped as HTML; a direction mark stays escaped.
  EXPECT_THAT(page, HasSubstr(R"(<span id="address">http://例子.测试/路%3C?q=中%E2%80%AE</span>)"));
  EXPECT_THAT(page, HasSubstr(std::string(R"(<code id="stored-address">)") + figures.address + "</code>"));
}

// The offset moves moments, not days. 08:00 UTC minus nine hours is 23:00 on the day before, so
// the creation date changes, but the chart's days arrive already counted by day: the range and its
// sum stay the same and only the name of the clock differs.
TEST(InfoPageTest, TimesAndDaysAreOnTheChosenClock) {
  struct Case {
    std::chrono::minutes offset;
    std::string created;
    std::string caption;
  };
  const Case cases[] = {
      {std::chrono::minutes(0), R"(datetime="2026-01-15T08:00:00Z">2026-01-15 08:00:00 UTC</time>)",
       "2026-03-02 至 2026-03-31（UTC），共 7 次"},
      {-std::chrono::hours(9), R"(datetime="2026-01-14T23:00:00-09:00">2026-01-14 23:00:00 UTC-09:00</time>)",
       "2026-03-02 至 2026-03-31（UTC-09:00），共 7 次"},
  };
  for (const Case& c : cases) {
    const std::string page = RenderInfoPage(Figures(), c.offset);
    EXPECT_THAT(page, HasSubstr(c.created));
    EXPECT_THAT(page, HasSubstr(c.caption));
  }
}

// The short link goes through the same rule as Markup::Link, so an unusual base address cannot
// become a clickable script. Both halves matter: the text must be there, and no href may hold it.
TEST(InfoPageTest, AShortLinkThatIsNoWebAddressIsNotClickable) {
  LinkDetails figures = Figures();
  figures.shortLink = "javascript:alert(1)//Abc1234";
  const std::string page = RenderInfoPage(figures, ChinaStandardTime);
  EXPECT_THAT(page, HasSubstr("<dd id=\"short-link\">javascript:alert(1)//Abc1234</dd>"));
  EXPECT_THAT(page, Not(HasSubstr("href=\"javascript")));
}

TEST(InfoPageTest, SaysWhenAndAfterHowManyVisitsALinkEndsAndWhenAndWhyItDid) {
  // Midnight UTC, so the page must say 08:00 on the Beijing clock; likewise usedUp, at 01:00 UTC,
  // must read 09:00.
  const sys_seconds expires = sys_days(std::chrono::year(2026) / 4 / 1);
  const sys_seconds usedUp = sys_days(std::chrono::year(2026) / 3 / 20) + std::chrono::hours(1);
  const struct {
    const char* name;
    // The three parts are separate: end holds the limits set for the link, progress the visits
    // counted towards them and when they ran out, and ending whether and why it is over. The page
    // takes the reason from ending and does not work it out again: the last case has both limits
    // set and reports the visits. The 3 used visits come from progress, not from the total of 17.
    LinkEnd end;
    EndProgress progress;
    Ending ending;
    std::vector<std::string> shown;
  } cases[] = {
      {"before it ends",
       {expires, 100},
       {3, std::nullopt},
       {},
       {R"(<dt>有效期</dt><dd id="expires">至 <time datetime="2026-04-01T08:00:00+08:00">)"
        "2026-04-01 08:00:00 北京时间 UTC+08:00</time></dd>",
        R"(<dt>访问上限</dt><dd id="max-visits">100 次，已用 3 次</dd>)"}},
      {"ended by time",
       {expires, std::nullopt},
       {},
       {EndReason::Expired, expires},
       {R"(<dd id="status" data-ended="expired">已过期：<time datetime="2026-04-01T08:00:00+08:00">)"}},
      {"visits used up",
       {expires, 5},
       {5, usedUp},
       {EndReason::VisitsUsedUp, usedUp},
       {R"(<dd id="status" data-ended="max_visits">已过期：5 次访问已用完，<time datetime="2026-03-20T09:00:00+08:00">)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkDetails figures = Figures();
    figures.end = c.end;
    figures.progress = c.progress;
    figures.ending = c.ending;
    const std::string page = RenderInfoPage(figures, ChinaStandardTime);
    for (const std::string& shown : c.shown) EXPECT_THAT(page, HasSubstr(shown));
    // The status element must be present exactly when the link has ended, so it is checked in both
    // directions.
    EXPECT_EQ(page.find("id=\"status\"") != std::string::npos, c.ending.reason != EndReason::None);
    ExpectNothingInline(page);
  }
  // A link with no limits shows no row about them, not an empty one.
  EXPECT_THAT(RenderInfoPage(Figures(), ChinaStandardTime), Not(HasSubstr("有效期")));
  // The way from the expired page to the link's figures is its code followed by +, as a relative
  // address, with the code escaped inside the attribute.
  EXPECT_THAT(RenderExpiredPage("Ab<c"), HasSubstr(R"(<a href="Ab&lt;c+">)"));
}

// The addresses of the style sheet, the icon and the way on have no leading slash. The browser
// resolves them against the page's own address, so they keep working when the relay is served
// below a path: from /s/Code, static/pages.css leads to /s/static/pages.css.
TEST(InfoPageTest, NotFoundPageIsInTheSameFrame) {
  const std::string page = RenderNotFoundPage();
  EXPECT_THAT(page, HasSubstr("<h1>短链不存在</h1>"));
  EXPECT_THAT(page, HasSubstr("<link rel=\"stylesheet\" href=\"static/pages.css\">"));
  EXPECT_THAT(page, HasSubstr("<link rel=\"icon\" href=\"favicon.ico\">"));
  EXPECT_THAT(page, HasSubstr("<a href=\"./\">批量缩短网址</a>")) << "the way on";
  ExpectNothingInline(page);
}

// The form tag carries no action, so it posts to the address the page came from. One type, t.cn,
// is chosen beforehand, because a post without a type is refused. The results section must be
// absent, not empty, until there is something to show.
TEST(BulkPageTest, AnEmptyPageIsAFormThatWorksWithoutScript) {
  const std::string page = RenderBulkPage({});
  EXPECT_THAT(page, HasSubstr("<form method=\"post\" class=\"bulk\">"));
  EXPECT_THAT(page, HasSubstr("<textarea id=\"urls\" name=\"urls\""));
  EXPECT_THAT(page, HasSubstr(R"(<input type="radio" name="type" value="t.cn" checked> t.cn)"));
  EXPECT_THAT(page, HasSubstr(R"(<input type="radio" name="type" value="dwz.cn"> dwz.cn)"));
  EXPECT_THAT(page, HasSubstr(R"(<input type="radio" name="type" value="is.gd"> is.gd)"));
  EXPECT_THAT(page, HasSubstr("<button type=\"submit\""));
  EXPECT_THAT(page, Not(HasSubstr("id=\"results\"")));
  EXPECT_THAT(page, HasSubstr("<script src=\"static/bulk.js\" defer></script>"));
  ExpectNothingInline(page);
}

TEST(BulkPageTest, ResultsAreOneRowPerLineInOrderWithEachRefusalsText) {
  BulkPageView view;
  // Starts with a blank line and contains a closing textarea tag: the first would be lost and the
  // second would end the field early if the text were written into the page unchanged.
  view.urls = "\nexample.com/中文\n</textarea><b>\nftp://x\n";
  view.type = "is.gd";
  // One entry per row, each an address with either its short link or its Refusal. The renderer
  // takes them as given and does not match them against the text above, so the fourth row may hold
  // an address that is not in it.
  view.results = std::vector<ShortenedLine>{
      {"example.com/中文", std::string("http://127.0.0.1/AAAAAAA")},
      {"</textarea><b>", std::string("http://127.0.0.1/BBBBBBB")},
      {"ftp://x", Refusal{400, message::BadScheme}},
      {Hostile, std::string("http://127.0.0.1/CCCCCCC")},
  };
  // The second link is not the relay's own (an upstream's): no QR code.
  view.ownCodes = {"AAAAAAA", "", "", "CCCCCCC"};
  // ownCodes runs parallel to the results: entry N belongs to row N, and an empty one leaves the
  // QR cell empty. The refused third row needs its empty entry too, or the fourth row's code would
  // move up.
  const std::string page = RenderBulkPage(view);

  const std::string qr = R"(<td class="qr"><a href="AAAAAAA.svg"><img src="AAAAAAA.svg" width="96" height="96" )"
                         R"(loading="lazy" alt="短链 AAAAAAA 的二维码"></a></td>)";
  // The opening text includes the number cell, so the table's heading row is not picked up. Whole
  // rows are compared, which also proves that a refused line has an error cell in place of its
  // link cell and that each row has the same number of columns.
  EXPECT_THAT(
      Pieces(page, "<tr><td class=\"number\">", "</tr>"),
      testing::ElementsAre(
          R"(<tr><td class="number">1</td><td class="address">example.com/中文</td><td class="link"><a href="http://127.0.0.1/AAAAAAA">http://127.0.0.1/AAAAAAA</a></td>)" +
              qr + "</tr>",
          R"(<tr><td class="number">2</td><td class="address">&lt;/textarea&gt;&lt;b&gt;</td><td class="link"><a href="http://127.0.0.1/BBBBBBB">http://127.0.0.1/BBBBBBB</a></td><td class="qr"></td></tr>)",
          R"(<tr><td class="number">3</td><td class="address">ftp://x</td><td class="error">只能缩短 http 或 https 地址</td><td class="qr"></td></tr>)",
          std::string(R"(<tr><td class="number">4</td><td class="address">)") + HostileEscaped +
              R"(</td><td class="link"><a href="http://127.0.0.1/CCCCCCC">http://127.0.0.1/CCCCCCC</a></td>)" +
              R"(<td class="qr"><a href="CCCCCCC.svg"><img src="CCCCCCC.svg" width="96" height="96" )"
              R"(loading="lazy" alt="短链 CCCCCCC 的二维码"></a></td></tr>)"));
  EXPECT_THAT(page, HasSubstr("结果：4 个网址，1 个未能缩短"));
  // The text comes back as typed; the newline after the tag keeps its
  // leading blank line, which the HTML parser would otherwise drop.
  EXPECT_THAT(page, HasSubstr("name=\"urls\" rows=\"12\" spellcheck=\"false\" autocomplete=\"off\">\n\nexample.com/中文\n"
                              "&lt;/textarea&gt;&lt;b&gt;\nftp://x\n</textarea>"));
  EXPECT_THAT(page, HasSubstr(R"(value="is.gd" checked>)"));
  // One line per row, the refused one's empty: line N is address N's.
  EXPECT_THAT(page, HasSubstr("readonly spellcheck=\"false\" wrap=\"off\">\nhttp://127.0.0.1/AAAAAAA\n"
                              "http://127.0.0.1/BBBBBBB\n\nhttp://127.0.0.1/CCCCCCC</textarea>"));
  // Four rows less the one refused; the blank line that stands for it in the copy box is not
  // counted.
  EXPECT_THAT(page, HasSubstr("已复制 3 个短链"));
  EXPECT_THAT(page, HasSubstr("<button type=\"button\" id=\"copy-all\" hidden>"));
  // The count and the copy box stand above the table, not 1,000 rows below.
  EXPECT_LT(page.find("id=\"results-title\""), page.find("id=\"copy-all\""));
  EXPECT_LT(page.find("id=\"copy-all\""), page.find("<table id=\"results\">"));
  // Rows 1 and 4. An image slipping in through the hostile address would make it three.
  EXPECT_EQ(Pieces(page, "<img", ">").size(), 2u) << "only the QR codes";
  ExpectNothingInline(page);
}

// A post refused as a whole comes back as the same page with a notice on top, so nothing typed is
// lost. The unknown type is not replaced by the default, which would otherwise be sent unnoticed
// with the next try.
TEST(BulkPageTest, ARefusedPostShowsItsReasonAndKeepsTheText) {
  BulkPageView view;
  view.urls = "a.com\nb.com";
  view.type = "bogus";
  view.refusal = Refusal{400, message::UnknownType};
  const std::string page = RenderBulkPage(view);
  EXPECT_THAT(page, HasSubstr("<p class=\"notice\" role=\"alert\">未知的短链类型</p>"));
  EXPECT_THAT(page, HasSubstr(">\na.com\nb.com</textarea>"));
  EXPECT_THAT(page, Not(HasSubstr("checked"))) << "an unknown type picks no button";
  EXPECT_THAT(page, Not(HasSubstr("id=\"results\"")));
}

TEST(PageFilesTest, StaticFilesComeFromTheEmbeddedSources) {
  const auto script = FindStaticFile("/static/bulk.js");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->contentType, "text/javascript; charset=utf-8");
  EXPECT_THAT(std::string(script->body), HasSubstr("getElementById(\"copy-all\")"));
  const auto style = FindStaticFile("/static/pages.css");
  ASSERT_TRUE(style.has_value());
  EXPECT_EQ(style->contentType, "text/css; charset=utf-8");
  EXPECT_EQ(style->body, WebFile("pages.css"));
  // The two that every site is asked for; the icon is the program's own.
  const auto icon = FindStaticFile("/favicon.ico");
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->contentType, "image/vnd.microsoft.icon");
  // The length is given because the header contains NULs; built from the bare literal, the view
  // would be empty and compare unequal.
  EXPECT_EQ(icon->body.substr(0, 4), std::string_view("\0\0\1\0", 4)) << "an icon file's header";
  const auto robots = FindStaticFile("/robots.txt");
  ASSERT_TRUE(robots.has_value());
  EXPECT_EQ(robots->contentType, "text/plain; charset=utf-8");
  EXPECT_THAT(std::string(robots->body),
              HasSubstr("User-agent: *\nAllow: /$\nAllow: /static/\nAllow: /favicon.ico\nDisallow: /\n"));
  // The lookup is by exact path: dots are not resolved, and a trailing slash or a question mark is
  // enough to miss. The icon answers at the root only, and the layout template is not handed out.
  for (const char* missing : {"/static/", "/static/../bulk.js", "/static/layout.html", "/static/bulk.js/",
                              "/static/favicon.ico", "/favicon.ico/", "/robots.txt?"}) {
    EXPECT_EQ(FindStaticFile(missing), std::nullopt) << missing;
  }
  // An unknown name throws here, while FindStaticFile returns nullopt. The names given to WebFile
  // are written in the program, so a wrong one is a programming error; the paths given to the
  // other come from requests.
  EXPECT_THROW(WebFile("nothing.html"), std::logic_error);
}

TEST(PageFilesTest, TheSecurityHeadersAllowNothingButTheRelaysOwnFiles) {
  std::map<std::string, std::string, std::less<>> headers;
  for (const HeaderField& field : PageSecurityHeaders) headers.emplace(field.name, field.value);
  // Reading a missing header through [] yields an empty string, so its absence fails the
  // comparison without ending the test.
  EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(headers["X-Frame-Options"], "DENY");
  EXPECT_EQ(headers["Referrer-Policy"], "no-referrer");
  // Directive by directive: nothing inline, nothing from elsewhere.
  std::map<std::string, std::string> policy;
  std::string_view csp = headers["Content-Security-Policy"];
  while (!csp.empty()) {
    std::string_view directive = csp.substr(0, csp.find(';'));
    // Drops the directive and the semicolon after it. The last one may have none, and removing
    // more than is left is undefined, hence the min. For "a 'x'; b 'y'" the first round removes 5
    // + 1 characters; the second finds 6 left, takes them all and ends the loop.
    csp.remove_prefix(std::min(csp.size(), directive.size() + 1));
    while (directive.starts_with(' ')) directive.remove_prefix(1);
    const size_t space = directive.find(' ');
    // Name and value part at the first space. A directive without a value would end up as its own
    // value, since npos + 1 wraps to 0, and so would still fail the comparison below.
    policy[std::string(directive.substr(0, space))] = directive.substr(space + 1);
  }
  // The whole map is compared, so an added directive fails just as a lost one does. With 'self'
  // alone, inline scripts and styles are blocked, which is why the pages are held to
  // ExpectNothingInline. The form-action entry must allow the relay itself or the bulk form could
  // not be posted, and img-src is needed for the QR codes.
  EXPECT_EQ(policy, (std::map<std::string, std::string>{{"default-src", "'none'"},
                                                        {"script-src", "'self'"},
                                                        {"style-src", "'self'"},
                                                        {"img-src", "'self'"},
                                                        {"form-action", "'self'"},
                                                        {"frame-ancestors", "'none'"},
                                                        {"base-uri", "'none'"}}));
}

}  // namespace
