// The admin pages' views, without a relay: every text from the database
// or the request, a link's address with <script> and quotes above all,
// comes out escaped wherever a page shows it, and every form that changes
// something carries the session's token.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "admin/blocklists_view.h"
#include "admin/link_view.h"
#include "admin/overview_view.h"
#include "admin/search_view.h"

namespace {

using namespace std::chrono_literals;

// Raw, as a store that kept whatever an older relay or an import wrote.
const std::string Hostile = "http://x.example/<script>alert(\"x\")</script>?a='b'&c=\"><img src=x onerror=alert(1)>";
const std::string HostileText = "<script>alert('r')</script>\"";
const std::string Token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::chrono::sys_seconds Created = std::chrono::sys_days(std::chrono::year(2026) / 4 / 2) + 3h;

LinkListing HostileLink(bool blocked) {
  return {"Abc123", "t.cn", Hostile, Created, 42, blocked, blocked ? HostileText : ""};
}

AbuseReport HostileReport(bool open) { return {"Abc123", HostileText, HostileText, Created, open, HostileLink(!open), 2}; }

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct View {
  const char* name;
  std::string html;
  bool showsAddress;  // the address at least once
};

std::vector<View> Views() {
  const AdminSession session{Token, "127.0.0.1"};
  AdminLinkFigures link{HostileLink(false), {}, {HostileReport(true), HostileReport(false)},
                        {CreatorMark::State::Kept, "00000000000000a1"}, 3, HostileText};
  AdminLinkFigures blocked = link;
  blocked.link = HostileLink(true);
  blocked.ended = HostileText;
  SearchResults search{SearchBy::Text, HostileText, "", {HostileLink(false), HostileLink(true)}, "Abc123"};
  SearchResults refused{SearchBy::Host, HostileText, "这不是一个网站名", {}, ""};
  OverviewFigures overview{TakedownCounts{1, 2, 3, 4, 5}, "", HostileText,
                           OverviewTallies{Created, {{HostileText, 3}}, {{HostileText, 2}}, HostileText}};
  BlocklistsFigures lists{{{HostileText, "blocked", 7, Created, HostileText, Created}}, 7, {HostileText}, true};
  return {
      {"link", RenderAdminLink(link, session, 8h).html(), true},
      {"blocked link", RenderAdminLink(blocked, session, 8h).html(), true},
      {"delete confirmation", RenderDeleteConfirmation(HostileLink(false), session).html(), true},
      {"reports", ReportTable({HostileReport(true), HostileReport(false)}, session, 8h).html(), true},
      {"search", RenderSearch(search, 8h).html(), true},
      {"refused search", RenderSearch(refused, 8h).html(), false},
      {"overview", RenderOverview(overview, 8h).html(), false},
      {"blocklists", RenderBlocklists(lists, 8h).html(), false},
  };
}

TEST(AdminViews, EscapeEveryTextTheyShow) {
  for (const View& view : Views()) {
    SCOPED_TRACE(view.name);
    EXPECT_EQ(Count(view.html, "<script"), 0U) << view.html;
    EXPECT_EQ(Count(view.html, "<img"), 0U);
    EXPECT_EQ(Count(view.html, "onerror=alert(1)>"), 0U);
    EXPECT_EQ(Count(view.html, "alert('r')"), 0U);
    EXPECT_GT(Count(view.html, "&lt;script&gt;"), 0U);
    if (view.showsAddress) {
      // Readable and stored alike: the raw text never becomes a tag or
      // ends an attribute, and it is never a link.
      EXPECT_GT(Count(view.html, "alert(&quot;x&quot;)"), 0U);
      EXPECT_EQ(Count(view.html, "href=\"http://x.example"), 0U);
    }
  }
}

TEST(AdminViews, EveryFormThatChangesSomethingCarriesTheToken) {
  const std::string field = "<input type=\"hidden\" name=\"csrf\" value=\"" + Token + "\">";
  for (const View& view : Views()) {
    SCOPED_TRACE(view.name);
    EXPECT_EQ(Count(view.html, "<form method=\"post\""), Count(view.html, field));
    // A search changes nothing: its forms are GETs, without the token.
    if (view.name == std::string("search")) {
      EXPECT_EQ(Count(view.html, "<form method=\"get\""), 2U);
      EXPECT_EQ(Count(view.html, field), 0U);
    }
  }
}

TEST(AdminViews, ALinkOffersTheFormsItsStateAllows) {
  const auto views = Views();
  const std::string& open = views[0].html;
  const std::string& blocked = views[1].html;
  EXPECT_EQ(Count(open, "action=\"./block\""), 2U);  // its own, and its open report's
  EXPECT_EQ(Count(open, "action=\"./unblock\""), 0U);
  EXPECT_EQ(Count(blocked, "action=\"./unblock\""), 1U);
  for (const std::string* page : {&open, &blocked}) {
    EXPECT_EQ(Count(*page, "action=\"./block-creator\""), 1U);
    EXPECT_EQ(Count(*page, "action=\"./delete\""), 1U);
    EXPECT_EQ(Count(*page, "name=\"confirmed\""), 0U) << "the delete asks first";
  }
  EXPECT_EQ(Count(views[2].html, "name=\"confirmed\" value=\"yes\""), 1U);
  // The open report can be closed; the closed one offers nothing.
  EXPECT_EQ(Count(views[3].html, "action=\"./close-reports\""), 1U);
}

TEST(AdminViews, TheSearchPagesOnAfterTheLastCodeAndSaysWhyItFoundNothing) {
  const auto views = Views();
  EXPECT_EQ(Count(views[4].html, "name=\"after\" value=\"Abc123\""), 1U);
  EXPECT_EQ(Count(views[5].html, "这不是一个网站名"), 1U);
  EXPECT_EQ(Count(views[5].html, "id=\"links\""), 0U);
}

}  // namespace
