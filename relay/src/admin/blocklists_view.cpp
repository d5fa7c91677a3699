/*
 * Builds the page body in two independent parts, the blocklist files and then the DNSBL zones,
 * each with a note in place of its table or list when empty. Paths, reasons, failures and zone
 * names go in through Markup::Text, and only fixed HTML through Markup::Trusted.
 */
#include "admin/blocklists_view.h"

#include "admin/link_rows.h"

Markup RenderBlocklists(const BlocklistsFigures& figures, std::chrono::minutes zoneOffset) {
  Markup main = Markup::Trusted("<h1>屏蔽列表</h1>\n<h2>网站名单（--blocklist）</h2>\n");
  if (figures.files.empty()) {
    main += Markup::Trusted("<p class=\"note\" id=\"no-blocklists\">没有使用网站名单。</p>\n");
  } else {
    main += Markup::Trusted("<p>共拒绝 <span id=\"listed-hosts\">");
    main += Markup::Number(static_cast<std::int64_t>(figures.listedHosts));
    main += Markup::Trusted(
        "</span> 个网站。</p>\n<div class=\"table-scroll\"><table id=\"blocklists\">\n<thead><tr><th>文件</th>"
        "<th>理由</th><th>网站数</th><th>读取时间</th><th>最近的错误</th></tr></thead>\n<tbody>\n");
    for (const BlocklistState& file : figures.files) {
      // += groups from the right: the path is appended to the opening tags, then both to main, so
      // the output keeps reading order.
      main += Markup::Trusted("<tr><td><code>") += Markup::Text(file.path);
      main += Markup::Trusted("</code></td><td>") += Markup::Text(file.reason);
      main += Markup::Trusted("</td><td class=\"number\">") += Markup::Number(static_cast<std::int64_t>(file.hosts));
      main += Markup::Trusted("</td><td>");
      main += file.read ? TimeText(*file.read, zoneOffset) : Markup::Trusted("尚未读取成功");
      main += Markup::Trusted("</td><td>");
      // Tested apart from the read time, so a row can show an earlier successful read beside a
      // later failure.
      if (file.failure.empty()) {
        main += Markup::Trusted("无");
      } else {
        main += Markup::Trusted("<span class=\"state blocked\">") += Markup::Text(file.failure);
        main += Markup::Trusted("</span>");
        if (file.failed) main += Markup::Trusted("（") += TimeText(*file.failed, zoneOffset) += Markup::Trusted("）");
      }
      main += Markup::Trusted("</td></tr>\n");
    }
    main += Markup::Trusted("</tbody>\n</table></div>\n");
  }
  main += Markup::Trusted("<h2>DNS 黑名单（--dnsbl）</h2>\n");
  // Returning here also leaves out the note on unanswered queries, which has no meaning without
  // zones.
  if (figures.dnsblZones.empty()) {
    main += Markup::Trusted("<p class=\"note\" id=\"no-dnsbl\">没有使用 DNS 黑名单。</p>\n");
    return main;
  }
  main += Markup::Trusted("<ul id=\"dnsbl-zones\">\n");
  for (const std::string& zone : figures.dnsblZones) {
    main += Markup::Trusted("<li><code>") += Markup::Text(zone) += Markup::Trusted("</code></li>\n");
  }
  main += Markup::Trusted("</ul>\n<p class=\"note\">每个新网址的网站在提交时查询，答复按其有效期缓存，没有要读取的文件；");
  main += Markup::Trusted(figures.dnsblFailClosed ? "查询无答复时拒绝新网址（--dnsbl-fail closed）。</p>\n"
                                                  : "查询无答复时照常接受。</p>\n");
  return main;
}
