/*
 * Renders a link's admin page, the table of reports and the page that asks before a deletion, all
 * from figures gathered beforehand. The forms post to sibling paths such as ./block and ./delete;
 * AdminForm takes the session for each and wraps the fields built here. Field names are a contract
 * with the handlers, which read `code`, `reason` and `confirmed`, so a name changed here must
 * change there as well.
 */
#include "admin/link_view.h"

#include "addresses/readable_address.h"
#include "admin/admin_page.h"
#include "admin/link_rows.h"
#include "core/form_decoding.h"
#include "core/utc_time.h"
#include "storage/takedown_store.h"
#include "web/visit_chart.h"

namespace {

Markup CodeField(const std::string& code) { return HiddenField("code", code); }

// The caller picks the id because a page can hold several of these fields, while the name stays
// "reason" for the handlers.
Markup ReasonField(const std::string& id) {
  Markup field = Markup::Trusted("<input type=\"text\" name=\"reason\" maxlength=\"");
  // The browser counts UTF-16 units here, the handler bytes: 200 Chinese characters pass a limit
  // of 500 but take 600 bytes in UTF-8 and are refused. The handler's check is the one that
  // decides.
  field += Markup::Number(static_cast<std::int64_t>(MaxBlockReasonBytes));
  field += Markup::Trusted("\" placeholder=\"理由（可不填）\" aria-label=\"屏蔽理由\" id=\"");
  field += Markup::Text(id);
  field += Markup::Trusted("\">");
  return field;
}

Markup Button(const std::string& id, const char* label, const char* kind = "") {
  Markup button = Markup::Trusted("<button type=\"submit\" id=\"");
  button += Markup::Text(id);
  button += Markup::Trusted("\"");
  // An empty `kind` leaves the class out. It must not be null, as its first character is read.
  if (*kind != '\0') button += Markup::Trusted(" class=\"") += Markup::Text(kind) += Markup::Trusted("\"");
  button += Markup::Trusted(">");
  button += Markup::Text(label);
  button += Markup::Trusted("</button>");
  return button;
}

Markup CreatorText(const AdminLinkFigures& figures) {
  switch (figures.creator.state) {
    case CreatorMark::State::Kept: {
      Markup text = Markup::Trusted("<a id=\"creator\" href=\"./search?by=creator&amp;q=");
      // Encoded twice for two readers, first for the query and then for the HTML attribute; the
      // order cannot be swapped.
      text += Markup::Text(FormValueEncode(figures.creator.mark));
      text += Markup::Trusted("\"><code>");
      text += Markup::Text(figures.creator.mark);
      text += Markup::Trusted("</code></a>，共 <span id=\"creator-links\">");
      text += Markup::Number(figures.creatorLinks);
      text += Markup::Trusted("</span> 条短链");
      return text;
    }
    case CreatorMark::State::Cleared:
      return Markup::Trusted("<span id=\"creator\">已清除（早于 --creator-days）</span>");
    case CreatorMark::State::None:
      // None shares the return after the switch, which also gives the function a result for a
      // value outside the enum.
      break;
  }
  return Markup::Trusted("<span id=\"creator\">未记录</span>");
}

Markup Actions(const AdminLinkFigures& figures, const AdminSession& session) {
  const LinkListing& link = figures.link;
  Markup actions = Markup::Trusted("<h2>处理</h2>\n<div class=\"actions\">\n");
  // Offers block or unblock by the present state, never both.
  if (link.blocked) {
    actions += AdminForm("./unblock", session, CodeField(link.code) += Button("unblock", "解除屏蔽"));
  } else {
    // Grouped from the right: the button joins the reason field, then both join the code field, so
    // the form shows them in the order written.
    actions += AdminForm("./block", session,
                         CodeField(link.code) += ReasonField("block-reason") += Button("block", "屏蔽", "danger"));
  }
  actions += Markup::Trusted("\n");
  // Offered only for a kept mark, because BlockCreator answers 409 in the other states.
  if (figures.creator.state == CreatorMark::State::Kept) {
    Markup fields = CodeField(link.code);
    fields += ReasonField("creator-reason");
    fields += Button("block-creator", "屏蔽此创建者的全部短链", "danger");
    actions += AdminForm("./block-creator", session, fields);
    actions += Markup::Trusted("\n");
  }
  // Posts without `confirmed`, so this button brings up the confirmation page and deletes nothing
  // yet.
  actions += AdminForm("./delete", session, CodeField(link.code) += Button("delete", "永久删除…", "danger"));
  actions += Markup::Trusted("\n</div>\n");
  return actions;
}

}  // namespace

// Takes reports of different links as well as of one, which is why each row carries its own code,
// address and link state.
Markup ReportTable(const std::vector<AbuseReport>& reports, const AdminSession& session,
                   std::chrono::minutes zoneOffset) {
  if (reports.empty()) return Markup::Trusted("<p class=\"note\" id=\"no-reports\">没有举报。</p>\n");
  Markup table = Markup::Trusted(
      "<div class=\"table-scroll\"><table class=\"reports\" id=\"reports\">\n<thead><tr><th>收到时间</th><th>短链</th>"
      "<th>原网址</th><th>访问</th><th>理由</th><th>联系方式</th><th>次数</th><th>状态</th><th>处理</th></tr></thead>\n"
      "<tbody>\n");
  for (const AbuseReport& report : reports) {
    table += Markup::Trusted(report.open ? "<tr class=\"open\"><td>" : "<tr class=\"closed\"><td>");
    table += TimeText(report.received, zoneOffset);
    table += Markup::Trusted("</td><td>") += LinkPageLink(report.code);
    table += Markup::Trusted("</td><td class=\"address\">") += Markup::Text(ReadableAddress(report.link.address));
    table += Markup::Trusted("</td><td class=\"number\">") += Markup::Number(report.link.visits);
    table += Markup::Trusted("</td><td>") += Markup::Text(report.reason);
    table += Markup::Trusted("</td><td>") += Markup::Text(report.contact);
    // `repeats` leaves out the first report: 0 repeats show as 1, and 2 as 3.
    table += Markup::Trusted("</td><td class=\"number\">") += Markup::Number(1 + report.repeats);
    table += Markup::Trusted("</td><td>");
    table += Markup::Trusted(report.open ? "待处理" : "已关闭");
    table += Markup::Trusted("；") += LinkState(report.link);
    table += Markup::Trusted("</td><td>");
    // A closed report gets an empty cell. An open one can be closed, and its link blocked from the
    // same row unless it is blocked already.
    if (report.open) {
      table += AdminForm("./close-reports", session, CodeField(report.code) += Button("close-" + report.code, "关闭举报"));
      if (!report.link.blocked) {
        table += AdminForm("./block", session,
                           CodeField(report.code) += ReasonField("reason-" + report.code) +=
                           Button("block-" + report.code, "屏蔽短链", "danger"));
      }
    }
    table += Markup::Trusted("</td></tr>\n");
  }
  table += Markup::Trusted("</tbody>\n</table></div>\n");
  return table;
}

Markup RenderAdminLink(const AdminLinkFigures& figures, const AdminSession& session, std::chrono::minutes zoneOffset) {
  const LinkListing& link = figures.link;
  Markup main = Markup::Trusted("<h1>短链 <code id=\"code\">");
  main += Markup::Text(link.code);
  main += Markup::Trusted("</code></h1>\n<dl class=\"facts\">\n<dt>原网址</dt><dd class=\"address\"><span id=\"address\">");
  // As text, never as a link: the address may be anything a user sent.
  main += Markup::Text(ReadableAddress(link.address));
  main += Markup::Trusted("</span>\n<span class=\"stored\">存储形式：<code id=\"stored-address\">");
  // The address as stored, not passed through ReadableAddress, so that the two forms can be
  // compared.
  main += Markup::Text(link.address);
  main += Markup::Trusted("</code></span></dd>\n<dt>类型</dt><dd id=\"type\">");
  main += Markup::Text(link.type);
  main += Markup::Trusted("</dd>\n<dt>创建时间</dt><dd>");
  main += TimeText(link.created, zoneOffset);
  main += Markup::Trusted("</dd>\n<dt>访问总数</dt><dd><span id=\"visits\">");
  main += Markup::Number(link.visits);
  main += Markup::Trusted("</span> 次</dd>\n<dt>状态</dt><dd id=\"state\">");
  main += LinkState(link);
  // The link's own state, the refusal of its site and its ending are independent: "正常" can stand
  // beside either or both of the others.
  if (figures.hostBlock) {
    main += Markup::Trusted("；<span class=\"state blocked\" id=\"host-block\">网站被拒：");
    main += Markup::Text(*figures.hostBlock);
    main += Markup::Trusted("</span>");
  }
  if (figures.ended) {
    main += Markup::Trusted("；<span class=\"state blocked\" id=\"ended\">已结束：");
    main += Markup::Text(*figures.ended);
    main += Markup::Trusted("</span>");
  }
  main += Markup::Trusted("</dd>\n<dt>创建者</dt><dd>");
  main += CreatorText(figures);
  main += Markup::Trusted("</dd>\n</dl>\n");
  main += Actions(figures, session);
  // No days come when LinkPage could not get the visit figures. The test also guards front() and
  // back() below, which are undefined on an empty vector.
  if (!figures.days.empty()) {
    main += Markup::Trusted("<h2>每天的访问</h2>\n<figure class=\"visits\">\n");
    main += RenderVisitChart(figures.days);
    main += Markup::Trusted("<figcaption>");
    main += Markup::Text(FormatDay(figures.days.front().day));
    main += Markup::Trusted(" 至 ");
    main += Markup::Text(FormatDay(figures.days.back().day));
    main += Markup::Trusted("</figcaption>\n</figure>\n");
  }
  main += Markup::Trusted("<h2>举报</h2>\n");
  main += ReportTable(figures.reports, session, zoneOffset);
  return main;
}

Markup RenderDeleteConfirmation(const LinkListing& link, const AdminSession& session) {
  Markup main = Markup::Trusted("<h1>永久删除短链 <code>");
  main += Markup::Text(link.code);
  main += Markup::Trusted("</code>？</h1>\n<p>原网址：<span class=\"address\" id=\"address\">");
  main += Markup::Text(ReadableAddress(link.address));
  main += Markup::Trusted(
      "</span></p>\n<p class=\"notice\">删除后短链、访问统计、屏蔽和举报都不再保留，无法恢复；此代码永远不会再分配给别的网址。"
      "</p>\n");
  Markup fields = CodeField(link.code);
  // DeleteLink looks for exactly this value; without it the button would only bring this page up
  // again.
  fields += HiddenField("confirmed", "yes");
  fields += Button("confirm-delete", "确认永久删除", "danger");
  main += AdminForm("./delete", session, fields);
  // Cancelling is a plain link and so a GET: it goes back to the link's page and changes nothing.
  main += Markup::Trusted("\n<p><a href=\"./link?code=");
  main += Markup::Text(link.code);
  main += Markup::Trusted("\" id=\"cancel-delete\">取消</a></p>\n");
  return main;
}
