/*
 * Lists the reports and closes those of one code. The list is read through a callback that keeps a
 * bounded number of rows, then put in order and handed to ReportTable, whose forms can close
 * reports. Closing logs the action and leads back to the list.
 */
#include "admin/report_pages.h"

#include <algorithm>

#include "admin/admin_fields.h"
#include "admin/admin_page.h"
#include "admin/link_view.h"

namespace {

// Past this many, the page says there are more rather than grow without end.
constexpr std::size_t ReportsShown = 500;

}  // namespace

HttpAnswer ReportsPage(const AdminCall& call) {
  // Only the exact value "1" widens the list; anything else shows the open reports.
  const bool all = FieldOf(call.query, "all") == "1";
  std::vector<AbuseReport> reports;
  std::size_t found = 0;
  try {
    call.services.takedownStore.ForEachReport(all, [&](const AbuseReport& report) {
      // Counts past the limit without keeping the rows: of 620 reports, 500 are listed and the
      // note below still gives 620 as the total.
      if (++found <= ReportsShown) reports.push_back(report);
    });
  } catch (const StorageError& error) {
    // Rows collected before the failure are dropped, so a partial list never passes for a whole
    // one.
    return AdminMessagePage(503, std::string("数据库暂时无法查询：") + error.what(), &call.session);
  }
  // Newest first within each, the open ones before the closed.
  std::stable_partition(reports.begin(), reports.end(), [](const AbuseReport& report) { return report.open; });
  Markup main = Markup::Trusted(all ? "<h1>全部举报</h1>\n<p><a href=\"./reports\">只看待处理的</a></p>\n"
                                    : "<h1>待处理的举报</h1>\n<p><a href=\"./reports?all=1\">也看已关闭的</a></p>\n");
  main += ReportTable(reports, call.session, call.services.zoneOffset);
  if (found > ReportsShown) {
    main += Markup::Trusted("<p class=\"note\">只列出最新的 ");
    main += Markup::Number(static_cast<std::int64_t>(ReportsShown));
    main += Markup::Trusted(" 条，共 ");
    main += Markup::Number(static_cast<std::int64_t>(found));
    main += Markup::Trusted(" 条。</p>\n");
  }
  return AdminPageAnswer(200, "举报", main, call.session);
}

HttpAnswer CloseReports(const AdminCall& call) {
  const auto code = CodeFieldOf(call.form);
  if (!code) return AdminMessagePage(400, "代码不对（代码是 1 到 32 个字母和数字）。", &call.session);
  const std::int64_t closed = call.services.takedownStore.CloseReports({*code});
  LogAdminAction(call.session, "closed " + std::to_string(closed) + " report(s) of " + *code);
  // Leads to the open reports, even when the form was sent from the full list.
  return AdminRedirect("./reports");
}
