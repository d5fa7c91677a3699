/*
 * Builds the pages around blocked links and abuse reports, and the text of security.txt. Each page
 * is put together the same way: optional fragments are made first, FillTemplate sets them into an
 * embedded template and RenderLayout wraps the result. Values that vary enter as Markup::Text or
 * Markup::Number, while Markup::Trusted is kept for the literals written here. An absent reason,
 * contact or notice becomes empty Markup, so its place in the template stays blank.
 */
#include "web/takedown_pages.h"

#include "core/gbk_to_utf8.h"
#include "core/utc_time.h"
#include "core/zone_time.h"
#include "web/page_layout.h"
#include "web/web_files.h"

namespace {

constexpr std::chrono::days SecurityTxtValidity{180};

// "<dt>label</dt><dd id=...>reason</dd>", or nothing without a reason.
Markup ReasonFacts(const std::string& reason) {
  // A dt/dd pair belongs inside a description list, so this fragment cannot stand in for the
  // paragraph that RenderBlockedPage makes of the same reason.
  if (reason.empty()) return Markup();
  Markup facts = Markup::Trusted("<dt>停用原因</dt><dd id=\"block-reason\">");
  facts += Markup::Text(reason);
  facts += Markup::Trusted("</dd>\n");
  return facts;
}

// The operator's contact as a link: IsContactUri has let through only
// URIs that are safe to follow.
Markup OperatorContact(const std::string& contact) {
  // The contact is used twice below, as the link's target and as its visible words, so that a
  // reader sees where it leads.
  if (contact.empty()) return Markup();
  Markup paragraph = Markup::Trusted("<p id=\"operator-contact\">也可以直接联系本服务的运营者：<a href=\"");
  paragraph += Markup::Text(contact);
  paragraph += Markup::Trusted("\">");
  paragraph += Markup::Text(contact);
  paragraph += Markup::Trusted("</a></p>\n");
  return paragraph;
}

Markup ReportNotice(const ReportPageView& view) {
  // `received` is tested first, so it wins should a view carry a refusal as well.
  if (view.received) {
    return Markup::Trusted("<p id=\"report-notice\" class=\"received\" role=\"status\">"
                           "举报已收到，谢谢。我们会尽快核实。</p>\n");
  }
  if (!view.refusal) return Markup();
  Markup notice = Markup::Trusted("<p id=\"report-notice\" class=\"notice\" role=\"alert\">");
  notice += Markup::Text(RefusalText(*view.refusal));
  notice += Markup::Trusted("</p>\n");
  return notice;
}

}  // namespace

std::string RenderBlockedPage(const std::string& reason) {
  Markup reasonLine;
  // Without a reason the whole line is left out, label included.
  if (!reason.empty()) {
    reasonLine = Markup::Trusted("<p>停用原因：<span id=\"block-reason\">");
    reasonLine += Markup::Text(reason);
    reasonLine += Markup::Trusted("</span></p>\n");
  }
  return RenderLayout("短链已被停用", Markup(), FillTemplate(WebFile("blocked.html"), {{"reason", reasonLine}}));
}

std::string RenderBlockedInfoPage(const LinkDetails& figures, std::chrono::minutes zoneOffset) {
  // The template can show only the values passed here, and the blocked address is not among them;
  // a value added later must not bring it in.
  const Markup main = FillTemplate(WebFile("info_blocked.html"),
                                   {{"short_link", Markup::Text(figures.shortLink)},
                                    {"reason", ReasonFacts(figures.blockReason.value_or(""))},
                                    {"type", Markup::Text(figures.type)},
                                    {"created_iso", Markup::Text(FormatIsoZoneTime(figures.created, zoneOffset))},
                                    {"created", Markup::Text(FormatZoneTime(figures.created, zoneOffset))},
                                    {"visits", Markup::Number(figures.visits.total)}});
  return RenderLayout("短链 " + figures.code + " 已被停用", Markup(), main);
}

std::string RenderReportPage(const ReportPageView& view) {
  // A report taken leaves an empty form for the next one.
  const bool keep = !view.received;
  // After a refusal the sender's own words are filled in again, so that they can be corrected and
  // sent once more.
  const Markup main = FillTemplate(WebFile("report.html"),
                                   {{"notice", ReportNotice(view)},
                                    {"link", Markup::Text(keep ? view.link : "")},
                                    {"reason", Markup::Text(keep ? view.reason : "")},
                                    {"contact", Markup::Text(keep ? view.contact : "")},
                                    {"operator", OperatorContact(view.operatorContact)}});
  return RenderLayout("举报滥用短链", Markup(), main);
}


std::string SecurityTxt(const std::string& contact, std::chrono::system_clock::time_point now) {
  // The time is cut to whole seconds before the 180 days are added: a call at 10:00:00.7 gives an
  // expiry at 10:00:00.
  const auto expires = std::chrono::floor<std::chrono::seconds>(now) + SecurityTxtValidity;
  return "Contact: " + contact + "\nExpires: " + FormatIsoTime(expires) + "\n";
}
