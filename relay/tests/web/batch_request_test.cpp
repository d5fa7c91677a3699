/*
 * Pins how a batch of addresses is read and answered. A JSON body goes through ParseBatchJson and
 * a posted form through ParseBulkSubmission; both yield either a request, which is a type and its
 * BatchLines in order, or one Refusal for the whole batch. The form's path is also tested in its
 * two inner steps, NonBlankLines and then SplitBulkLine. BatchAnswerJson, LinkJson and ErrorJson
 * cover the way back out. Refusal messages are GBK bytes, so they are compared either raw with the
 * constant or as UTF-8 on both sides. The tests share only UrlsBody and RefusedBody and may run in
 * any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "web/api_json.h"
#include "web/bulk_form.h"

namespace {

namespace json = boost::json;
using std::chrono::sys_days;
using testing::ElementsAre;

// `count` urls "http://x.com/0" ... as a JSON body.
std::string UrlsBody(size_t count, const std::string& type = "t.cn") {
  json::array urls;
  for (size_t i = 0; i < count; ++i) urls.emplace_back("http://x.com/" + std::to_string(i));
  return json::serialize(json::object{{"type", type}, {"urls", std::move(urls)}});
}

// A body that must be refused, with the status and message constant expected for it. The message
// is in GBK; convert it before comparing it with UTF-8 text.
struct RefusedBody {
  std::string body;
  int status;
  const char* message;
};

// One bad entry refuses the whole batch: a 7 after a good address leaves no lines at all. The
// cases also fix the order of checks. 1001 addresses under the type bogus answer 413 for the
// count, not 400 for the type, so counting comes before the type is looked up. The last body is
// well-formed JSON, but its 27 bytes of head and 3 of tail put it 30 bytes over the limit.
TEST(BatchJsonTest, RefusesEveryMalformedRequestWholeWithItsReason) {
  const RefusedBody cases[] = {
      {"", 400, message::NotJson},
      {"{\"type\": \"t.cn\", \"urls\": [\"a\",]}", 400, message::NotJson},  // trailing comma
      {"{\"type\": \"t.cn\", /* note */ \"urls\": []}", 400, message::NotJson},
      {"{\"type\": \"t.cn\", \"urls\": [\"\xFF\"]}", 400, message::NotJson},  // not UTF-8
      {"{\"type\": \"t.cn\", \"urls\": []} x", 400, message::NotJson},
      {std::string(40, '[') + std::string(40, ']'), 400, message::NotJson},  // nested too deep
      {"[\"http://x.com/\"]", 400, message::NotJsonObject},
      {"\"http://x.com/\"", 400, message::NotJsonObject},
      {"{\"urls\": []}", 400, message::MissingType},
      {"{\"type\": 1, \"urls\": []}", 400, message::TypeNotText},
      {"{\"type\": null, \"urls\": []}", 400, message::TypeNotText},
      {"{\"type\": \"t.cn\"}", 400, message::MissingUrls},
      {"{\"type\": \"t.cn\", \"urls\": \"http://x.com/\"}", 400, message::UrlsNotList},
      {"{\"type\": \"t.cn\", \"urls\": [\"http://x.com/\", 7]}", 400, message::UrlsNotList},
      {"{\"type\": \"t.cn\", \"urls\": [[\"http://x.com/\"]]}", 400, message::UrlsNotList},
      {"{\"type\": \"T.CN\", \"urls\": []}", 400, message::UnknownType},
      {"{\"type\": \"\", \"urls\": []}", 400, message::UnknownType},
      {UrlsBody(1001), 413, message::TooManyUrls},
      {UrlsBody(1001, "bogus"), 413, message::TooManyUrls},
      {"{\"type\": \"t.cn\", \"urls\": [\"" + std::string(MaxBatchBodyBytes, 'a') + "\"]}", 413, message::BatchTooLarge},
  };
  for (const RefusedBody& c : cases) {
    const auto request = ParseBatchJson(c.body);
    // An ASSERT, since a request that was taken has no refusal to read in the lines below. The
    // body is cut to 80 characters because one case is longer than 256 KiB.
    ASSERT_FALSE(request.ok()) << c.body.substr(0, 80);
    EXPECT_EQ(request.refusal().status, c.status) << c.body.substr(0, 80);
    EXPECT_EQ(RefusalText(request.refusal()), Utf8FromGbk(c.message)) << c.body.substr(0, 80);
  }
}

TEST(BatchJsonTest, TakesTheUrlsAsSentInOrder) {
  const auto request = ParseBatchJson(
      R"({"note": {"any": [1, 2]}, "urls": ["  example.com/a ", "\u4f8b\u5b50.\u6d4b\u8bd5", "", "example.com/a",
           "<script>\"x\"</script>"], "type": "dwz.cn"})");
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request.value().type, "dwz.cn");
  std::vector<std::string> urls;
  for (const BatchLine& line : request.value().lines) urls.push_back(line.url);
  EXPECT_THAT(urls, ElementsAre("  example.com/a ", "例子.测试", "", "example.com/a", "<script>\"x\"</script>"));

  // An empty list is a valid request with no lines. The form differs: a post without a non-blank
  // line is refused with NoUrls.
  const auto empty = ParseBatchJson(R"({"type": "is.gd", "urls": []})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().lines.empty());
}

// The accepting side of both limits; the refusing side, at 1001 addresses and at 30 bytes too
// many, is in the malformed cases above.
TEST(BatchJsonTest, TakesUpToTheLimitsExactly) {
  const auto thousand = ParseBatchJson(UrlsBody(MaxBatchUrls));
  ASSERT_TRUE(thousand.ok());
  ASSERT_EQ(thousand.value().lines.size(), 1000u);
  EXPECT_EQ(thousand.value().lines[999].url, "http://x.com/999");

  // A body of exactly 256 KiB: the limit is on the bytes, not on a guess.
  const std::string head = R"({"type": "t.cn", "urls": [")";
  const std::string tail = "\"]}";
  // The head is 27 bytes and the tail 3, so the filler is 262144 - 30 = 262114 letters. The ASSERT
  // after it guards this sum: a body that came out shorter would pass without testing the limit.
  const std::string body = head + std::string(MaxBatchBodyBytes - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(body.size(), MaxBatchBodyBytes);
  EXPECT_TRUE(ParseBatchJson(body).ok());
}

TEST(BatchJsonTest, AnswersOneEntryPerUrlInOrder) {
  // Holds a quote, a backslash, a newline and the control byte 0x01, each of which must be escaped
  // inside a JSON string; with any of them written raw, the parse below would throw.
  const std::string hostile = "http://x.com/\"><img src=x onerror=alert(1)>\\\n\x01";
  const std::string answer = BatchAnswerJson({
      {"example.com/a", std::string("http://127.0.0.1/AAAAAAA")},
      {"ftp://x", Refusal{400, message::BadScheme}},
      {hostile, std::string("http://127.0.0.1/BBBBBBB")},
      {"example.com/a", std::string("http://127.0.0.1/AAAAAAA")},
      {"x", Refusal{502, message::UpstreamStatus(503)}},
      {"\xFF", Refusal{400, message::BadEncoding}},
  });
  const json::value parsed = json::parse(answer);  // always valid JSON
  // Comparing parsed values ignores spacing and the order of keys within an object, but arrays
  // compare element by element, so the order of the entries is still checked. The repeated address
  // must be answered twice, and the byte 0xFF, which JSON cannot carry, comes back as U+FFFD.
  EXPECT_EQ(parsed, json::parse(json::serialize(json::object{
                        {"links",
                         json::array{
                             json::object{{"url", "example.com/a"}, {"short", "http://127.0.0.1/AAAAAAA"}},
                             json::object{{"url", "ftp://x"}, {"error", "只能缩短 http 或 https 地址"}},
                             json::object{{"url", hostile}, {"short", "http://127.0.0.1/BBBBBBB"}},
                             json::object{{"url", "example.com/a"}, {"short", "http://127.0.0.1/AAAAAAA"}},
                             json::object{{"url", "x"}, {"error", "上游短链服务出错（HTTP 503）"}},
                             json::object{{"url", "\xEF\xBF\xBD"}, {"error", "地址的字符编码无效"}},
                         }}})));
  EXPECT_EQ(BatchAnswerJson({}), R"({"links":[]})");
}

// The total and the days are separate figures: 12 visits in all, though the listed days add up to
// 3. The creation time is midnight plus 3661 seconds, which is 01:01:01. The window is the 30 days
// ending today, so it opens on 2026-03-02, and a day without an entry, such as 03-03, is written
// as 0.
TEST(LinkJsonTest, HoldsTheFiguresInTheDocumentedShape) {
  const sys_days today = sys_days(std::chrono::year(2026) / 3 / 31);
  const LinkDetails figures{"Abc1234",
                            "t.cn",
                            "http://x.com/?a=\"<b>\"",
                            "http://127.0.0.1/Abc1234",
                            sys_days(std::chrono::year(2026) / 1 / 15) + std::chrono::seconds(3661),
                            {12, {{sys_days(std::chrono::year(2026) / 3 / 2), 2}, {today, 1}}},
                            today};
  // Compared as text, not as parsed JSON, because the order of the keys and the escaping of the
  // quotes are part of what is pinned here.
  const std::string text = LinkJson(figures);
  EXPECT_TRUE(text.starts_with(R"({"code":"Abc1234","type":"t.cn","address":"http://x.com/?a=\"<b>\"",)"
                               R"("created":"2026-01-15T01:01:01Z","visits":12,"daily":[{"day":"2026-03-02","visits":2},)"
                               R"({"day":"2026-03-03","visits":0},)"))
      << text;
  const json::value parsed = json::parse(text);
  const json::array& daily = parsed.at("daily").as_array();
  ASSERT_EQ(daily.size(), 30u);
  EXPECT_EQ(daily.back(), json::parse(R"({"day":"2026-03-31","visits":1})"));
}

// Only the message reaches the body, converted from GBK; the 404 does not appear in it.
TEST(LinkJsonTest, ErrorsAreOneUtf8Field) {
  EXPECT_EQ(ErrorJson({404, message::NotFound}), R"({"error":"短链不存在"})");
}

// A line ends at LF, and a CR directly before it goes too. Blank lines are dropped, but the kept
// ones are not trimmed: the second long case has four lines and gives three, with the spaces
// around b.com intact. The last line needs no end, and bytes that are not UTF-8 pass through
// unchanged.
TEST(BulkFormTest, NonBlankLinesAreTheLinesAsTypedWithoutTheirEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a.com", {"a.com"}},
      {"a.com\r\n\r\n b.com \r\nc.com\n", {"a.com", " b.com ", "c.com"}},
      {"\n\n\t \n\xE3\x80\x80\n\xC2\xA0\r\n", {}},  // ideographic and no-break spaces are blank too
      {"a.com\rb.com", {"a.com\rb.com"}},  // a lone CR is no line end
      {"\xFF\n", {"\xFF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(NonBlankLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(BulkFormTest, ASubmissionIsItsNonBlankLinesOrOneReason) {
  const BulkSubmission ok = ParseBulkSubmission("urls=a.com%0D%0A%0D%0A%E4%BE%8B%E5%AD%90.%E6%B5%8B%E8%AF%95+x&type=is.gd");
  ASSERT_TRUE(ok.request.ok());
  // The field as decoded, with %0D%0A turned into a line end and + into a space, and with its
  // blank line still there. The lines below come from it: the blank one is gone, and the x after
  // the space has become the second line's alias.
  EXPECT_EQ(ok.urls, "a.com\r\n\r\n例子.测试 x");
  EXPECT_EQ(ok.request.value().type, "is.gd");
  EXPECT_THAT(ok.request.value().lines, ElementsAre(BatchLine{"a.com", ""}, BatchLine{"例子.测试", "x"}));

  std::string thousandAndOne = "type=t.cn&urls=";
  std::string thousandAndOneLines;
  // Runs 1001 times, one over the limit, while the body stays near 11 KB, so it is the count that
  // refuses it and not the size. The second string is the same text decoded, as the page must get
  // it back.
  for (int i = 0; i <= 1000; ++i) {
    thousandAndOne += "a.com%0A%0A";
    thousandAndOneLines += "a.com\n\n";
  }
  struct Case {
    std::string body;
    int status;
    const char* message;
    // What the submission must hand back for the form to be filled in again. It is empty when the
    // form cannot be decoded or is too large; in the other refusals the decoded text survives,
    // even when it is only blank lines.
    std::string keptUrls;
  };
  const Case cases[] = {
      {"urls=a.com", 400, message::MissingType, "a.com"},
      {"urls=a.com&type=bogus", 400, message::UnknownType, "a.com"},
      {"type=t.cn", 400, message::NoUrls, ""},
      {"urls=%0D%0A+%0D%0A&type=t.cn", 400, message::NoUrls, "\r\n \r\n"},
      {"urls=a.com%ZZ&type=t.cn", 400, message::MalformedForm, ""},
      {thousandAndOne, 413, message::TooManyUrls, thousandAndOneLines},
      {"type=t.cn&urls=" + std::string(MaxBatchBodyBytes, 'a'), 413, message::BatchTooLarge, ""},
  };
  for (const Case& c : cases) {
    const BulkSubmission refused = ParseBulkSubmission(c.body);
    ASSERT_FALSE(refused.request.ok()) << c.body.substr(0, 60);
    EXPECT_EQ(refused.request.refusal().status, c.status) << c.body.substr(0, 60);
    EXPECT_EQ(RefusalText(refused.request.refusal()), Utf8FromGbk(c.message)) << c.body.substr(0, 60);
    EXPECT_EQ(refused.urls, c.keptUrls) << "the text for the page to show again";
  }
  // A thousand lines with blank ones between them are within the limit.
  std::string thousand = "type=t.cn&urls=";
  // 2000 line ends, but only 1000 lines that count.
  for (int i = 0; i < 1000; ++i) thousand += "a.com%0A%0A";
  EXPECT_EQ(ParseBulkSubmission(thousand).request.value().lines.size(), 1000u);
}

// The last run of blanks separates the name from the address, once blanks at the line's end are
// set aside. With one word there is nothing to split and the line comes back untouched, outer
// spaces included; with two or more, both parts come back trimmed. The name's characters are not
// checked here.
TEST(BulkFormTest, ALineMayEndInTheNameWantedForItsLink) {
  const struct {
    std::string line;
    BatchLine split;
  } cases[] = {
      {"example.com/a", {"example.com/a", ""}},
      {"  example.com/a  ", {"  example.com/a  ", ""}},  // trimmed later, as ever
      {"example.com/a Sale-2027", {"example.com/a", "Sale-2027"}},
      {"example.com/a \t  spring_1 ", {"example.com/a", "spring_1"}},
      {"\xE3\x80\x80" "example.com/a\tab\xE3\x80\x80", {"example.com/a", "ab"}},  // ideographic spaces around
      {"example.com/a b c", {"example.com/a b", "c"}},                 // the last word is the name
      {"例子.测试 名字", {"例子.测试", "名字"}},                          // refused later, for that line
  };
  for (const auto& c : cases) EXPECT_EQ(SplitBulkLine(c.line), c.split) << c.line;
}

// Plain strings and objects may be mixed in one list. A missing alias and an empty one both mean
// no alias, but null or a number is refused, and with it the whole batch. An object without url
// gets the same message as one whose url is not text.
TEST(BatchJsonTest, TakesAnAliasBesideAUrlInAnObject) {
  const auto request = ParseBatchJson(
      R"({"type": "t.cn", "urls": ["a.com", {"url": "b.com", "alias": "Bee-1"}, {"url": "c.com"}, {"url": "d.com", "alias": ""}]})");
  ASSERT_TRUE(request.ok());
  EXPECT_THAT(request.value().lines, ElementsAre(BatchLine{"a.com", ""}, BatchLine{"b.com", "Bee-1"},
                                                 BatchLine{"c.com", ""}, BatchLine{"d.com", ""}));
  const RefusedBody cases[] = {
      {R"({"type": "t.cn", "urls": [{"alias": "Bee-1"}]})", 400, message::UrlEntryNotText},
      {R"({"type": "t.cn", "urls": [{"url": 5}]})", 400, message::UrlEntryNotText},
      {R"({"type": "t.cn", "urls": [{"url": "b.com", "alias": 5}]})", 400, message::NameNotText},
      {R"({"type": "t.cn", "urls": [{"url": "b.com", "alias": null}]})", 400, message::NameNotText},
  };
  for (const RefusedBody& c : cases) {
    const auto refused = ParseBatchJson(c.body);
    ASSERT_FALSE(refused.ok()) << c.body;
    EXPECT_EQ(refused.refusal().status, c.status) << c.body;
    EXPECT_EQ(refused.refusal().message, c.message) << c.body;
  }
}

// Each line starts from the batch's settings and replaces only what it names itself. The number 2
// is read as days, hence 48h; b.com keeps that and lowers 10 visits to 3, while c.com keeps the 10
// and swaps the duration for a fixed moment. Midnight on 1 February at +08:00 is 16:00 UTC on 31
// January.
TEST(BatchJsonTest, TakesTheBatchsEndForEveryLineAndALinesOwnOverIt) {
  using namespace std::chrono_literals;
  const auto request = ParseBatchJson(
      R"({"type": "t.cn", "expires": 2, "max_visits": 10, "urls": ["a.com",
          {"url": "b.com", "max_visits": 3},
          {"url": "c.com", "expires": "2027-02-01T00:00:00+08:00"},
          {"url": "d.com", "max_visits": 0},
          {"url": "e.com", "expires": ""}]})");
  ASSERT_TRUE(request.ok());
  const auto& lines = request.value().lines;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].end, (EndWish{std::nullopt, 48h, 10}));
  EXPECT_EQ(lines[1].end, (EndWish{std::nullopt, 48h, 3}));
  EXPECT_EQ(lines[2].end, (EndWish{std::chrono::sys_days(2027y / 1 / 31) + 16h, std::nullopt, 10}));
  for (size_t i : {0, 1, 2}) EXPECT_FALSE(lines[i].refused) << i;
  // Refused for that line alone; an empty text is no way to ask for nothing.
  ASSERT_TRUE(lines[3].refused);
  // A faulty value on one line is stored in that line's refused, and the request as a whole stays
  // ok. The same kind of fault in the batch's own settings, below, refuses everything. There 1e3
  // fails although it equals 1000, since JSON parses a number with an exponent as floating point.
  EXPECT_EQ(lines[3].refused->message, message::MaxVisitsMalformed);
  ASSERT_TRUE(lines[4].refused);
  EXPECT_EQ(lines[4].refused->message, message::ExpiresMalformed);
  // The batch's own, for the whole of it.
  const RefusedBody cases[] = {
      {R"({"type": "t.cn", "expires": "soon", "urls": ["a.com"]})", 400, message::ExpiresMalformed},
      {R"({"type": "t.cn", "expires": null, "urls": ["a.com"]})", 400, message::ExpiresMalformed},
      {R"({"type": "t.cn", "max_visits": 1e3, "urls": ["a.com"]})", 400, message::MaxVisitsMalformed},
      {R"({"type": "t.cn", "max_visits": -1, "urls": ["a.com"]})", 400, message::MaxVisitsMalformed},
  };
  for (const RefusedBody& c : cases) {
    const auto refused = ParseBatchJson(c.body);
    ASSERT_FALSE(refused.ok()) << c.body;
    EXPECT_EQ(refused.refusal().message, c.message) << c.body;
  }
}

// The form has one pair of end fields for all its lines. Spaces around a number are tolerated and
// fractions of a day allowed, so 1.5 becomes 36 hours, while expires keeps the text as typed for
// the page.
TEST(BulkSubmissionTest, ThePagesEndFieldsEndEveryLineOrRefuseThePost) {
  const BulkSubmission ok = ParseBulkSubmission("type=t.cn&expires=+1.5+&max_visits=7&urls=a.com%0Ab.com+name-1");
  ASSERT_TRUE(ok.request.ok());
  EXPECT_EQ(ok.expires, " 1.5 ");
  for (const BatchLine& line : ok.request.value().lines) {
    EXPECT_EQ(line.end, (EndWish{std::nullopt, std::chrono::hours(36), 7})) << line.url;
  }
  // An empty field means no end, because a browser sends the fields even when nothing was typed.
  // In the JSON body an empty expires is refused instead.
  const BulkSubmission none = ParseBulkSubmission("type=t.cn&expires=&max_visits=&urls=a.com");
  ASSERT_TRUE(none.request.ok());
  EXPECT_FALSE(none.request.value().lines.front().end.any());
  const BulkSubmission refused = ParseBulkSubmission("type=t.cn&max_visits=many&urls=a.com");
  ASSERT_FALSE(refused.request.ok());
  EXPECT_EQ(refused.request.refusal().message, message::MaxVisitsMalformed);
  EXPECT_EQ(refused.maxVisits, "many");
}

}  // namespace
