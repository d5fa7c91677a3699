#include "routes/page_routes.h"

#include <chrono>

#include "core/form_decoding.h"
#include "core/gbk_messages.h"
#include "web/api_json.h"
#include "web/bulk_form.h"
#include "web/info_page.h"
#include "web/page_answers.h"
#include "web/qr_svg.h"
#include "web/report_json.h"

namespace {

// The QR code of a link never changes: a browser may keep it a day.
constexpr const char* QrCodeCaching = "public, max-age=86400";

HttpAnswer QrCodeAnswer(const std::string& svg) {
  HttpAnswer answer = PageAnswer(200, "image/svg+xml", svg);
  answer.headers.emplace_back("Cache-Control", QrCodeCaching);
  return answer;
}

}  // namespace

std::chrono::sys_days PageRoutes::Today() const {
  return DayAtOffset(std::chrono::system_clock::now(), zoneOffset_);
}

HttpAnswer PageRoutes::BulkPage(const std::string& client) {
  BulkPageView view;
  view.namesAllowed = service_.NamesAllowed();
  view.maxLifetimeDays = service_.MaxLifetimeDays();
  view.zoneOffset = zoneOffset_;
  view.refusal = service_.CheckRate(client, 1);
  return BulkPageAnswer(view);
}

HttpAnswer PageRoutes::BulkPost(const std::string& body, const std::string& client) {
  const BulkSubmission submission = ParseBulkSubmission(body, zoneOffset_);
  BulkPageView view{submission.urls,        submission.type,      std::nullopt,
                    std::nullopt,           {},                   service_.NamesAllowed(),
                    submission.expires,     submission.maxVisits, service_.MaxLifetimeDays(),
                    zoneOffset_};
  auto lines = service_.ShortenBatch(submission.request, client);
  if (lines.ok()) {
    view.results = lines.value();
    for (const ShortenedLine& line : lines.value()) {
      view.ownCodes.push_back(line.link.ok() ? service_.OwnCodeOf(submission.type, line.link.value()).value_or("")
                                             : "");
    }
  } else {
    view.refusal = lines.refusal();
  }
  return BulkPageAnswer(view);
}

Checked<HttpAnswer> PageRoutes::Batch(const std::string& body, const std::string& client) {
  const auto lines = service_.ShortenBatch(ParseBatchJson(body, zoneOffset_), client);
  if (!lines.ok()) return lines.refusal();
  return JsonAnswer(200, BatchAnswerJson(lines.value()));
}

Checked<HttpAnswer> PageRoutes::InfoPage(const std::string& code, const std::string& client) {
  const auto figures = service_.Figures(code, Today(), client);
  if (!figures.ok()) return figures.refusal();
  return HtmlAnswer(200, RenderInfoPage(figures.value(), zoneOffset_));
}

Checked<HttpAnswer> PageRoutes::LinkApi(const std::string& code, const std::string& client) {
  const auto figures = service_.Figures(code, Today(), client);
  if (!figures.ok()) return figures.refusal();
  return JsonAnswer(200, LinkJson(figures.value()));
}

std::optional<HttpAnswer> PageRoutes::QrCodeWithoutWaiting(const std::string& code) {
  const auto svg = qrCodes_.Find(code);
  if (!svg) return std::nullopt;
  return QrCodeAnswer(*svg);
}

Checked<HttpAnswer> PageRoutes::QrCode(const std::string& code, const std::string& client) {
  const auto link = service_.ShortLink(code, client);
  if (!link.ok()) return link.refusal();
  const auto svg = QrSvg(link.value());
  if (!svg) return Refusal{500, message::ServerError};
  qrCodes_.Remember(code, *svg);
  return QrCodeAnswer(*svg);
}

Checked<std::string> PageRoutes::Report(const ReportForm& form, const std::string& client) {
  if (desk_ == nullptr) return Refusal{503, message::ReportsUnavailable};
  return desk_->Report(form, client);
}

std::string PageRoutes::OperatorContact() const { return desk_ != nullptr ? desk_->contact() : ""; }

HttpAnswer PageRoutes::ReportPage(const std::string& target, const std::string& client) {
  ReportPageView view;
  view.operatorContact = OperatorContact();
  view.refusal = service_.CheckRate(client, 1);
  if (const size_t query = target.find('?'); query != std::string::npos) {
    if (const auto fields = ParseForm(std::string_view(target).substr(query + 1))) {
      if (const auto link = fields->find("link"); link != fields->end()) view.link = link->second;
    }
  }
  return ReportPageAnswer(view);
}

HttpAnswer PageRoutes::ReportPost(const std::string& body, const std::string& client) {
  ReportPageView view;
  view.operatorContact = OperatorContact();
  const auto fields = ParseForm(body);
  if (!fields) {
    view.refusal = Refusal{400, message::MalformedForm};
    return ReportPageAnswer(view);
  }
  const auto field = [&fields](const char* name) {
    const auto found = fields->find(name);
    return found != fields->end() ? found->second : std::string();
  };
  const ReportForm form{field("link"), field("reason"), field("contact")};
  view.link = form.link;
  view.reason = form.reason;
  view.contact = form.contact;
  const auto reported = Report(form, client);
  if (reported.ok()) {
    view.received = true;
  } else {
    view.refusal = reported.refusal();
  }
  return ReportPageAnswer(view);
}

Checked<HttpAnswer> PageRoutes::ReportApi(const std::string& body, const std::string& client) {
  const Checked<ReportForm> form = ParseReportJson(body);
  if (!form.ok()) return form.refusal();
  const auto reported = Report(form.value(), client);
  if (!reported.ok()) return reported.refusal();
  return JsonAnswer(201, ReportedJson(reported.value()));
}
