/*
 * Builds the small pieces of markup that the admin views join into pages; LinkTable is itself made
 * of LinkState, TimeText and LinkPageLink. Stored strings go in through Markup::Text and fixed
 * HTML through Markup::Trusted, a split that a new column has to keep.
 */
#include "admin/link_rows.h"

#include "addresses/readable_address.h"
#include "core/zone_time.h"

Markup LinkState(const LinkListing& link) {
  if (!link.blocked) return Markup::Trusted("<span class=\"state active\">正常</span>");
  Markup state = Markup::Trusted("<span class=\"state blocked\">已屏蔽");
  // Without a reason the colon is left out too, and the state reads just "已屏蔽".
  if (!link.blockReason.empty()) state += Markup::Trusted("：") += Markup::Text(link.blockReason);
  state += Markup::Trusted("</span>");
  return state;
}

Markup TimeText(std::chrono::sys_seconds time, std::chrono::minutes zoneOffset) {
  Markup text = Markup::Trusted("<time datetime=\"");
  // The attribute and the visible text come from the same time and offset, so they name the same
  // moment.
  text += Markup::Text(FormatIsoZoneTime(time, zoneOffset));
  text += Markup::Trusted("\">");
  text += Markup::Text(FormatZoneTime(time, zoneOffset));
  text += Markup::Trusted("</time>");
  return text;
}

Markup HiddenField(std::string_view name, std::string_view value) {
  Markup field = Markup::Trusted("<input type=\"hidden\" name=\"");
  field += Markup::Text(name);
  field += Markup::Trusted("\" value=\"");
  // The value lands inside a quoted attribute, so it must not go in as Trusted.
  field += Markup::Text(value);
  field += Markup::Trusted("\">");
  return field;
}

Markup LinkPageLink(std::string_view code) {
  // Relative, so it works from pages directly under /admin/: on /admin/search it leads to
  // /admin/link.
  Markup link = Markup::Trusted("<a href=\"./link?code=");
  // Codes are letters and digits: nothing in them needs a percent.
  link += Markup::Text(code);
  link += Markup::Trusted("\">");
  link += Markup::Text(code);
  link += Markup::Trusted("</a>");
  return link;
}

Markup LinkTable(const std::vector<LinkListing>& links, std::chrono::minutes zoneOffset) {
  if (links.empty()) return Markup::Trusted("<p class=\"note\" id=\"no-links\">没有找到短链。</p>\n");
  Markup table = Markup::Trusted(
      "<div class=\"table-scroll\"><table class=\"links\" id=\"links\">\n<thead><tr><th>短链</th><th>原网址</th>"
      "<th>类型</th><th>创建时间</th><th>访问</th><th>状态</th></tr></thead>\n<tbody>\n");
  // Rows keep the order given, and the cells must follow the six headings above.
  for (const LinkListing& link : links) {
    table += Markup::Trusted("<tr><td>") += LinkPageLink(link.code);
    // As text, never as a link: the address may be anything a user sent.
    table += Markup::Trusted("</td><td class=\"address\">") += Markup::Text(ReadableAddress(link.address));
    table += Markup::Trusted("</td><td>") += Markup::Text(link.type);
    table += Markup::Trusted("</td><td>") += TimeText(link.created, zoneOffset);
    table += Markup::Trusted("</td><td class=\"number\">") += Markup::Number(link.visits);
    table += Markup::Trusted("</td><td>") += LinkState(link);
    table += Markup::Trusted("</td></tr>\n");
  }
  table += Markup::Trusted("</tbody>\n</table></div>\n");
  return table;
}
