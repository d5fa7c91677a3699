/*
 * Builds the answers of the web pages and the JSON calls by asking the relay service, the batch
 * book or the abuse desk and giving what comes back to a renderer. A bulk post, from the form or
 * the API, is shortened first, then OwnCodes and KeepBatch turn its lines into a batch whose path
 * becomes an address. The two QR code methods share one cache: the quick one reads it and the slow
 * one fills it.
 */
#include "routes/page_routes.h"

#include <chrono>

#include "core/form_decoding.h"
#include "batches/batch_id.h"
#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "storage/storage_refusal.h"
#include "web/api_json.h"
#include "web/batch_page.h"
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

// What only its id leads to: shown anew on every load, kept by no cache,
// and for no search engine.
HttpAnswer PrivatePage(HttpAnswer answer) {
  answer.headers.emplace_back("Cache-Control", "no-store");
  answer.headers.emplace_back("X-Robots-Tag", "noindex, nofollow");
  return answer;
}

// There is no leading slash, since the path serves both as a link relative to the bulk page and as
// the tail of a public base that ends in '/'.
std::string BatchPath(const std::string& id) { return "b/" + id; }

}  // namespace

// The day turns at midnight of the offset, not of UTC: at +8 hours, 17:00 UTC already belongs to
// the next day.
std::chrono::sys_days PageRoutes::Today() const {
  return DayAtOffset(std::chrono::system_clock::now(), zoneOffset_);
}

HttpAnswer PageRoutes::BulkPage(const std::string& client) {
  BulkPageView view;
  view.namesAllowed = service_.NamesAllowed();
  view.maxLifetimeDays = service_.MaxLifetimeDays();
  view.zoneOffset = zoneOffset_;
  // A client over its rate still gets the page, with the refusal shown in it.
  view.refusal = service_.CheckRate(client, 1);
  return BulkPageAnswer(view);
}

std::vector<std::string> PageRoutes::OwnCodes(const std::string& type, const std::vector<ShortenedLine>& lines) const {
  std::vector<std::string> codes;
  codes.reserve(lines.size());
  for (const ShortenedLine& line : lines) {
    // Every line gets an entry, so that codes[i] belongs to lines[i]. If the second of three lines
    // was refused, its entry is "" and the third keeps its place.
    codes.push_back(line.link.ok() ? service_.OwnCodeOf(type, line.link.value()).value_or("") : "");
  }
  return codes;
}

std::optional<std::string> PageRoutes::KeepBatch(const std::string& type, const std::vector<ShortenedLine>& lines,
                                                 const std::vector<std::string>& codes) {
  // Keeping a batch is optional: without a book, or when Keep gives no id, the caller gets nothing
  // and still answers with the links.
  if (batches_.book == nullptr) return std::nullopt;
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto id = batches_.book->Keep(type, lines, codes, now);
  if (!id) return std::nullopt;
  return BatchPath(*id);
}

HttpAnswer PageRoutes::BulkPost(const std::string& body, const std::string& client) {
  const BulkSubmission submission = ParseBulkSubmission(body, zoneOffset_);
  // The values are given by position, so their order must follow the members of BulkPageView. They
  // are filled in before anything is shortened, so that a refused form comes back with what was
  // typed.
  BulkPageView view{submission.urls,        submission.type,      std::nullopt,
                    std::nullopt,           {},                   service_.NamesAllowed(),
                    submission.expires,     submission.maxVisits, service_.MaxLifetimeDays(),
                    zoneOffset_};
  auto lines = service_.ShortenBatch(submission.request, client);
  if (lines.ok()) {
    view.results = lines.value();
    view.ownCodes = OwnCodes(submission.type, lines.value());
    if (auto path = KeepBatch(submission.type, lines.value(), view.ownCodes)) {
      view.batch = BulkBatchLink{*path, BatchAddress(submission.type, *path)};
    }
  } else {
    view.refusal = lines.refusal();
  }
  return BulkPageAnswer(view);
}

Checked<HttpAnswer> PageRoutes::Batch(const std::string& body, const std::string& client) {
  const Checked<BatchRequest> request = ParseBatchJson(body, zoneOffset_);
  const auto lines = service_.ShortenBatch(request, client);
  if (!lines.ok()) return lines.refusal();
  // The parsed request went to ShortenBatch even if it was a refusal. Its value may be read here
  // only because lines came back, which needs ShortenBatch to answer a refused request with a
  // refusal.
  const std::string& type = request.value().type;
  const auto path = KeepBatch(type, lines.value(), OwnCodes(type, lines.value()));
  return JsonAnswer(200, BatchAnswerJson(lines.value(), path ? BatchAddress(type, *path) : ""));
}

std::string PageRoutes::BatchAddress(const std::string& type, const std::string& path) const {
  const auto base = batches_.publicBases.find(type);
  // A type without a public base gets the relative path alone, such as "b/<id>".
  return base != batches_.publicBases.end() ? base->second + path : path;
}

Checked<BatchFigures> PageRoutes::FindBatch(const std::string& id, const std::string& client) {
  // Every look costs the same, found or not, so that nothing is learnt
  // faster than the rate allows.
  if (auto refused = service_.CheckRate(client, 1)) return *refused;
  // An id of the wrong form never reaches the book, and its 404 is the same as that of a batch
  // that is not there.
  if (batches_.book == nullptr || !IsBatchId(id)) return Refusal{404, message::NotFound};
  try {
    auto figures = batches_.book->Find(id, Today());
    if (!figures) return Refusal{404, message::NotFound};
    return std::move(*figures);
  } catch (const StorageError& error) {
    // Only storage failures are turned into a refusal here; other exceptions pass through to the
    // caller.
    LogLine("cannot show a batch: " + OneLine(error.what()));
    return StorageRefusal(error);
  }
}

Checked<HttpAnswer> PageRoutes::BatchPage(const std::string& id, std::string_view query, const std::string& client) {
  const auto figures = FindBatch(id, client);
  if (!figures.ok()) return figures.refusal();
  return PrivatePage(
      HtmlAnswer(200, RenderBatchPage({figures.value(), BatchOrderOf(query), zoneOffset_, batches_.keepDays})));
}

Checked<HttpAnswer> PageRoutes::BatchCsv(const std::string& id, const std::string& client) {
  const auto figures = FindBatch(id, client);
  if (!figures.ok()) return figures.refusal();
  // The leading :: picks the free function that writes the CSV; without it the name would find
  // this method.
  HttpAnswer answer = PageAnswer(200, "text/csv; charset=utf-8", ::BatchCsv(figures.value(), zoneOffset_));
  // FindBatch has already put the id through IsBatchId, so the file name holds only text of an
  // id's form.
  answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"batch-" + id + ".csv\"");
  return PrivatePage(std::move(answer));
}

Checked<HttpAnswer> PageRoutes::InfoPage(const std::string& code, const std::string& client) {
  const auto figures = service_.Figures(code, Today(), client);
  if (!figures.ok()) return figures.refusal();
  return HtmlAnswer(200, RenderInfoPage(figures.value(), zoneOffset_));
}

Checked<HttpAnswer> PageRoutes::LinkApi(const std::string& code, const std::string& client) {
  // These are the figures InfoPage reads, for the same day and client, so the page and the JSON
  // differ only in form.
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
  // Reached only when both the lookup and the drawing worked, so neither a refusal nor a failed
  // drawing is remembered. The next QrCodeWithoutWaiting for this code can then answer from the
  // cache.
  qrCodes_.Remember(code, *svg);
  return QrCodeAnswer(*svg);
}

Checked<std::string> PageRoutes::Report(const ReportForm& form, const std::string& client) {
  // The form and the JSON call both come through here, so this one test covers a relay that takes
  // no reports.
  if (desk_ == nullptr) return Refusal{503, message::ReportsUnavailable};
  return desk_->Report(form, client);
}

std::string PageRoutes::OperatorContact() const { return desk_ != nullptr ? desk_->contact() : ""; }

HttpAnswer PageRoutes::ReportPage(const std::string& target, const std::string& client) {
  ReportPageView view;
  view.operatorContact = OperatorContact();
  view.refusal = service_.CheckRate(client, 1);
  // For "/report?link=abc" the '?' is at 7 and "link=abc" is parsed. A query that is missing,
  // malformed or without a link leaves the field as it was, and the form opens all the same.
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
    // A missing field becomes an empty string, so whether it was needed is left to the desk.
    return found != fields->end() ? found->second : std::string();
  };
  const ReportForm form{field("link"), field("reason"), field("contact")};
  // Copied before the outcome is known, so that a refused form is shown again with its entries.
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
