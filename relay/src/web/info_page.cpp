/*
 * Renders the pages about a single code: the figures of a link, a link that has ended, a code that
 * is not there, or a refusal. RenderInfoPage hands a blocked link to a page of its own, and
 * otherwise puts the chart, the sum of its days and the facts of the link's end into one template.
 * Times are formatted at the zone offset passed in, which has to be the one the days were counted
 * at, or times and chart would disagree.
 */
#include "web/info_page.h"

#include "addresses/readable_address.h"
#include "core/gbk_to_utf8.h"
#include "core/utc_time.h"
#include "core/zone_time.h"
#include "web/page_layout.h"
#include "web/takedown_pages.h"
#include "web/visit_chart.h"
#include "web/web_files.h"

namespace {

// Gives the same moment twice, ISO in the attribute for programs and readable text for people,
// both at the same offset.
Markup TimeElement(std::chrono::sys_seconds time, std::chrono::minutes zoneOffset) {
  return FillTemplate(R"(<time datetime="{{iso}}">{{text}}</time>)",
                      {{"iso", Markup::Text(FormatIsoZoneTime(time, zoneOffset))},
                       {"text", Markup::Text(FormatZoneTime(time, zoneOffset))}});
}

// The facts of a link with an end: when and why it ended, or when and
// after how many visits it will.
Markup EndFacts(const LinkDetails& figures, std::chrono::minutes zoneOffset) {
  // A link without an end gets empty markup, which still fills the template's slot.
  if (!figures.end.any()) return Markup();
  Markup facts;
  switch (figures.ending.reason) {
    // An expired link must come with `ending.at`, which is read here unchecked. One with its
    // visits used up may lack the time, and then the clause about it is left out.
    case EndReason::Expired:
      facts += FillTemplate(R"(<dt>状态</dt><dd id="status" data-ended="expired">已过期：{{at}} 到期</dd>)"
                            "\n",
                            {{"at", TimeElement(*figures.ending.at, zoneOffset)}});
      break;
    case EndReason::VisitsUsedUp: {
      const Markup at = figures.ending.at ? FillTemplate("，{{at}} 用完", {{"at", TimeElement(*figures.ending.at,
                                                                                          zoneOffset)}})
                                          : Markup();
      facts += FillTemplate(R"(<dt>状态</dt><dd id="status" data-ended="max_visits">已过期：{{count}} 次访问已用完{{at}}</dd>)"
                            "\n",
                            {{"count", Markup::Number(*figures.end.maxVisits)}, {"at", at}});
      break;
    }
    case EndReason::None: break;
  }
  // The limits are told only while the link has not ended, so a link with both, ended by one,
  // shows its status alone. With a limit of 100 and 40 visits used, the second fact reads 100 and
  // 40.
  if (figures.end.expires && figures.ending.reason == EndReason::None) {
    facts += FillTemplate(R"(<dt>有效期</dt><dd id="expires">至 {{at}}</dd>)"
                          "\n",
                          {{"at", TimeElement(*figures.end.expires, zoneOffset)}});
  }
  if (figures.end.maxVisits && figures.ending.reason == EndReason::None) {
    facts += FillTemplate(R"(<dt>访问上限</dt><dd id="max-visits">{{count}} 次，已用 {{used}} 次</dd>)"
                          "\n",
                          {{"count", Markup::Number(*figures.end.maxVisits)},
                           {"used", Markup::Number(figures.progress.visits)}});
  }
  return facts;
}

}  // namespace

std::string RenderInfoPage(const LinkDetails& figures, std::chrono::minutes zoneOffset) {
  // Comes first, so that none of the normal page is built for a blocked link.
  if (figures.blockReason) return RenderBlockedInfoPage(figures, zoneOffset);
  const std::vector<DailyVisits> days = LastDays(figures.visits, figures.today);
  std::int64_t chartTotal = 0;
  // This sum covers only the days of the chart, while `visits` on the page is the link's total, so
  // the two may differ.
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
       {"end", EndFacts(figures, zoneOffset)},
       {"chart_days", Markup::Number(ChartDays)},
       {"chart", RenderVisitChart(days)},
       {"first_day", Markup::Text(FormatDay(days.front().day))},
       {"today", Markup::Text(FormatDay(figures.today))},
       {"chart_total", Markup::Number(chartTotal)},
       {"zone", Markup::Text(ZoneName(zoneOffset))}});
  return RenderLayout("短链 " + figures.code + " 的访问统计", Markup(), main);
}

std::string RenderExpiredPage(const std::string& code) {
  return RenderLayout("短链已过期", Markup(), FillTemplate(WebFile("expired.html"), {{"code", Markup::Text(code)}}));
}

// The template is sent as it stands, without FillTemplate, so a `{{name}}` written into it would
// show on the page.
std::string RenderNotFoundPage() { return RenderLayout("短链不存在", Markup(), Markup::Trusted(WebFile("not_found.html"))); }

std::string RenderRefusalPage(const Refusal& refusal) {
  // The message of a 404 is not shown; the common page replaces it.
  if (refusal.status == 404) return RenderNotFoundPage();
  return RenderLayout("暂时无法完成", Markup(),
                      FillTemplate(WebFile("refused.html"), {{"message", Markup::Text(RefusalText(refusal))}}));
}
