/*
 * Turns the gathered figures into the overview's HTML, reading nothing from the stores itself. The
 * page is built top to bottom in one Markup, with Trusted for the fixed tags and Text or Number
 * for values. Each part that may be lacking has its own wording: counts that failed, tallies not
 * made yet, and tallies whose latest count failed.
 */
#include "admin/overview_view.h"

#include "admin/link_rows.h"
#include "core/form_decoding.h"

namespace {

Markup Fact(const char* id, const char* name, std::int64_t value) {
  Markup fact = Markup::Trusted("<dt>");
  fact += Markup::Text(name);
  fact += Markup::Trusted("</dt><dd id=\"");
  fact += Markup::Text(id);
  fact += Markup::Trusted("\">");
  fact += Markup::Number(value);
  fact += Markup::Trusted("</dd>\n");
  return fact;
}

// A table of `tallies`, each name leading to the search that lists its
// links.
Markup TallyTable(const char* id, const char* heading, const char* by, const std::vector<NameTally>& tallies) {
  Markup table = Markup::Trusted("<table class=\"tally\" id=\"");
  table += Markup::Text(id);
  table += Markup::Trusted("\">\n<thead><tr><th>");
  table += Markup::Text(heading);
  table += Markup::Trusted("</th><th>新短链</th></tr></thead>\n<tbody>\n");
  // The `by` word goes into the link as it stands, so it has to be one that ParseSearchBy knows,
  // as "host" and "creator" are.
  for (const NameTally& tally : tallies) {
    table += Markup::Trusted("<tr><td><a href=\"./search?by=");
    table += Markup::Text(by);
    table += Markup::Trusted("&amp;q=");
    // Encoded for the query before it becomes markup: a bare "&" in a name would end the q field
    // early.
    table += Markup::Text(FormValueEncode(tally.name));
    table += Markup::Trusted("\">");
    table += Markup::Text(tally.name);
    table += Markup::Trusted("</a></td><td class=\"number\">");
    table += Markup::Number(tally.links);
    table += Markup::Trusted("</td></tr>\n");
  }
  if (tallies.empty()) table += Markup::Trusted("<tr><td colspan=\"2\">没有</td></tr>\n");
  table += Markup::Trusted("</tbody>\n</table>\n");
  return table;
}

// The state as /healthz names it, said in words with that name beside.
Markup StorageStateText(const std::string& state) {
  // The last case takes every other word, so a state added to the service reads as a failed write
  // here until it gets its own line.
  const char* words = state == "writable"      ? "正常，可写入"
                      : state == "unreachable" ? "连不上数据库"
                      : state == "damaged"     ? "数据库文件已损坏"
                                               : "写入失败";
  Markup text = Markup::Text(words);
  // Compound assignment groups from the right: the closing tag joins the state first, that joins
  // the opening tag, and the whole joins `text`, so the order on the page is the written one.
  text += Markup::Trusted("（<code>") += Markup::Text(state) += Markup::Trusted("</code>）");
  return text;
}

}  // namespace

Markup RenderOverview(const OverviewFigures& figures, std::chrono::minutes zoneOffset) {
  Markup main = Markup::Trusted("<h1>概览</h1>\n<dl class=\"facts\" id=\"counts\">\n");
  // Without counts the five entries are left out rather than shown as zeros; the storage state
  // stays in the list either way.
  if (figures.counts) {
    const TakedownCounts& counts = *figures.counts;
    main += Fact("links-today", "今天新建的短链", counts.linksToday);
    main += Fact("links-hour", "最近一小时新建", counts.linksLastHour);
    main += Fact("visits-today", "今天的访问", counts.visitsToday);
    main += Fact("open-reports", "待处理的举报", counts.openReports);
    main += Fact("blocked-links", "已屏蔽的短链", counts.blockedLinks);
  }
  main += Markup::Trusted("<dt>存储状态</dt><dd id=\"storage-state\">");
  main += StorageStateText(figures.storageState);
  main += Markup::Trusted("</dd>\n</dl>\n");
  // Waits until the list is closed, as a paragraph may not stand directly in a dl.
  if (!figures.counts) {
    main += Markup::Trusted("<p class=\"notice\" role=\"alert\" id=\"counts-failure\">无法读取统计：");
    main += Markup::Text(figures.countsFailure);
    main += Markup::Trusted("</p>\n");
  }
  main += Markup::Trusted("<h2>最近 24 小时</h2>\n");
  if (!figures.tallies) {
    main += Markup::Trusted("<p class=\"note\" id=\"tallies-pending\">正在统计，请稍后刷新本页。</p>\n");
    return main;
  }
  const OverviewTallies& tallies = *figures.tallies;
  main += Markup::Trusted("<p class=\"note\" id=\"tallies-as-of\">统计于 ");
  main += TimeText(tallies.asOf, zoneOffset);
  main += Markup::Trusted("，至多每 ");
  main += Markup::Number(figures.talliesEvery.count());
  main += Markup::Trusted(" 秒重新统计一次。</p>\n");
  // Notice and tables can appear together: a failed count leaves the earlier tallies and their
  // asOf in place and sets only their failure, so the time above is that of the figures shown.
  if (!tallies.failure.empty()) {
    main += Markup::Trusted("<p class=\"notice\" role=\"alert\">最近一次统计失败：");
    main += Markup::Text(tallies.failure);
    main += Markup::Trusted("</p>\n");
  }
  main += Markup::Trusted("<div class=\"tallies\">\n");
  main += TallyTable("top-hosts", "网站", "host", tallies.hosts);
  main += TallyTable("top-creators", "创建者标记", "creator", tallies.creators);
  main += Markup::Trusted("</div>\n");
  return main;
}
