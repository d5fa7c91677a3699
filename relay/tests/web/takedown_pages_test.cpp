// The pages of taking links down: whatever an operator or a reporter
// wrote is shown escaped, a blocked link's address is shown nowhere, and
// security.txt holds the two fields RFC 9116 asks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/gbk_messages.h"
#include "web/api_json.h"
#include "web/info_page.h"
#include "web/report_json.h"
#include "web/takedown_pages.h"

namespace {

using std::chrono::sys_days;
using testing::HasSubstr;
using testing::Not;

// Renders the blocked, info and report pages, the link's JSON and security.txt in memory and
// searches the text that comes out. One hostile string plays whatever an operator or a reporter
// may type, and its escaped form is what the pages must contain. The JSON is parsed again before
// it is compared, and the report parser runs the other way, from a request body to a form or a
// refusal.
constexpr const char* Hostile = R"(<script>alert('x')</script>"><img src=x onerror=alert(1)>)";
// Only the markup characters change, so the word onerror survives escaping; a page without it
// shows none of the string.
constexpr const char* HostileEscaped =
    "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&gt;&lt;img src=x onerror=alert(1)&gt;";
const sys_days Today = sys_days(std::chrono::year(2026) / 3 / 31);

LinkDetails BlockedFigures() {
  // The host is a word that no other field holds, so one search tells whether the address got into
  // a page.
  LinkDetails figures{"Abc1234", "t.cn", "http://secret-phish.example/login", "http://127.0.0.1/Abc1234",
                      sys_days(std::chrono::year(2026) / 1 / 15), {5, {{Today, 5}}}, Today};
  figures.blockReason = Hostile;
  return figures;
}

TEST(TakedownPagesTest, TheBlockedPagesShowTheReasonEscapedAndNeverTheAddress) {
  const std::string gone = RenderBlockedPage(Hostile);
  EXPECT_THAT(gone, HasSubstr(HostileEscaped));
  EXPECT_THAT(gone, Not(HasSubstr("<script>")));
  EXPECT_THAT(gone, HasSubstr("href=\"./report\""));
  // An empty reason leaves the element out altogether.
  EXPECT_THAT(RenderBlockedPage(""), Not(HasSubstr("block-reason")));

  const std::string info = RenderInfoPage(BlockedFigures(), std::chrono::hours(8));
  EXPECT_THAT(info, HasSubstr("已停用"));
  EXPECT_THAT(info, HasSubstr(HostileEscaped));
  EXPECT_THAT(info, Not(HasSubstr("secret-phish")));
  EXPECT_THAT(info, HasSubstr("<span id=\"visits\">5</span>"));

  const boost::json::object json = boost::json::parse(LinkJson(BlockedFigures())).as_object();
  EXPECT_FALSE(json.contains("address"));
  EXPECT_EQ(json.at("blocked"), boost::json::value(true));
  // JSON carries the reason as it was written; only the pages escape it for HTML.
  EXPECT_EQ(json.at("reason").as_string(), Hostile);
}

TEST(TakedownPagesTest, TheReportFormGivesBackWhatWasSentAsText) {
  ReportPageView view;
  view.link = Hostile;
  view.reason = Hostile;
  view.contact = Hostile;
  view.refusal = Refusal{404, message::ReportUnknownLink};
  view.operatorContact = "mailto:abuse@s.example?subject=\"x\"";
  const std::string refused = RenderReportPage(view);
  EXPECT_THAT(refused, Not(HasSubstr("<script>")));
  EXPECT_THAT(refused, HasSubstr("value=\"" + std::string(HostileEscaped) + "\""));
  EXPECT_THAT(refused, HasSubstr(">" + std::string(HostileEscaped) + "</textarea>"));
  EXPECT_THAT(refused, HasSubstr("没有这个短链"));
  EXPECT_THAT(refused, HasSubstr("href=\"mailto:abuse@s.example?subject=&quot;x&quot;\""));

  // The view still holds the three hostile texts, so their absence below shows that a received
  // report is not given back.
  view.refusal.reset();
  view.received = true;
  const std::string taken = RenderReportPage(view);
  EXPECT_THAT(taken, HasSubstr("举报已收到"));
  EXPECT_THAT(taken, Not(HasSubstr("onerror")));
}

TEST(TakedownPagesTest, SecurityTxtNamesTheContactAndExpiresHalfAYearOn) {
  const auto now = sys_days(std::chrono::year(2026) / 3 / 31) + std::chrono::hours(12);
  // 180 days after noon on 31 March is noon on 27 September.
  EXPECT_EQ(SecurityTxt("mailto:abuse@s.example", now),
            "Contact: mailto:abuse@s.example\nExpires: 2026-09-27T12:00:00Z\n");
}

TEST(ReportJsonTest, TakesTextMembersAndRefusesTheRest) {
  const auto form = ParseReportJson(R"({"link":"Abc1234","reason":"钓鱼","contact":"a@b"})");
  ASSERT_TRUE(form.ok());
  EXPECT_EQ(form.value().link, "Abc1234");
  EXPECT_EQ(form.value().reason, "钓鱼");
  EXPECT_EQ(form.value().contact, "a@b");
  EXPECT_TRUE(ParseReportJson(R"({"link":"Abc1234","reason":"x"})").ok());
  // Text that is not JSON, JSON that is not an object and members of the wrong type all end in the
  // same 400.
  for (const char* body : {"", "[]", R"({"link":1,"reason":"x"})", R"({"link":"a","reason":["x"]})", "{"}) {
    const auto refused = ParseReportJson(body);
    ASSERT_FALSE(refused.ok()) << body;
    EXPECT_EQ(refused.refusal().status, 400) << body;
  }
}

}  // namespace
