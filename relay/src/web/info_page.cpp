#include "web/info_page.h"

#include "addresses/readable_address.h"
#include "core/gbk_to_utf8.h"
#include "core/utc_time.h"
#include "core/zone_time.h"
#include "web/page_layout.h"
#include "web/takedown_pages.h"
#include "web/visit_chart.h"
#include "web/web_files.h"

std::string RenderInfoPage(const LinkDetails& figures, std::chrono::minutes zoneOffset) {
  if (figures.blockReason) return RenderBlockedInfoPage(figures, zoneOffset);
  const std::vector<DailyVisits> days = LastDays(figures.visits, figures.today);
  std::int64_t chartTotal = 0;
  for (const DailyVisits& day : days) chartTotal += day.visits;
  const Markup main = FillTemplate(
      WebFile("info.html"),
      {{"short_link", Markup::Link(figures.shortLink)},
       // As text, never as a link: the address may be anything a user sent.
       {"address", Markup::Text(ReadableAddress(figures.address))},
       {"stored_address", Markup::Text(figures.address)},
       {"type", Markup::Text(figures.type)},
       {"created_iso", Markup::Text(FormatIsoZoneTime(figures.created, zoneOffset))},
       {"created", Markup::Text(FormatZoneTime(figures.created, zoneOffset))},
       {"code", Markup::Text(figures.code)},
       {"visits", Markup::Number(figures.visits.total)},
       {"chart_days", Markup::Number(ChartDays)},
       {"chart", RenderVisitChart(days)},
       {"first_day", Markup::Text(FormatDay(days.front().day))},
       {"today", Markup::Text(FormatDay(figures.today))},
       {"chart_total", Markup::Number(chartTotal)},
       {"zone", Markup::Text(ZoneName(zoneOffset))}});
  return RenderLayout("短链 " + figures.code + " 的访问统计", Markup(), main);
}

std::string RenderNotFoundPage() { return RenderLayout("短链不存在", Markup(), Markup::Trusted(WebFile("not_found.html"))); }

std::string RenderRefusalPage(const Refusal& refusal) {
  if (refusal.status == 404) return RenderNotFoundPage();
  return RenderLayout("暂时无法完成", Markup(),
                      FillTemplate(WebFile("refused.html"), {{"message", Markup::Text(RefusalText(refusal))}}));
}
