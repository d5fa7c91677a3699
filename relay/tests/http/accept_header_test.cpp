// Who is a browser asking for a page: the Accept header read as a list.
#include <gtest/gtest.h>

#include "http/accept_header.h"

namespace {

TEST(AcceptHeaderTest, HtmlIsWantedWhenNamedWithAWeight) {
  struct Case {
    std::string accept;
    bool html;
  };
  const Case cases[] = {
      // What browsers send when they open an address.
      {"text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8", true},
      {"text/html, application/xhtml+xml, */*", true},
      {"TEXT/HTML", true},
      {" text/html ;charset=utf-8", true},
      {"application/json,text/html;q=0.1", true},
      {"text/html;level=1;q=0.5", true},
      {"text/html;q=0.001", true},
      // Programs, scripts and clients that name no page.
      {"", false},
      {"*/*", false},
      {"text/*", false},
      {"text/plain", false},
      {"application/json", false},
      {"text/htmlx", false},
      {"xtext/html", false},
      // Named, and refused.
      {"text/html;q=0", false},
      {"text/html; q=0.000, */*", false},
      {"text/html;Q=0.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AcceptsHtml(c.accept), c.html) << c.accept;
}

}  // namespace
