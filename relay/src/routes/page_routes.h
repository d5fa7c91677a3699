// The answers of the web pages and the JSON API, each once its request is
// read whole and its client known: the bulk page and its form, the batch
// API, a link's page and its JSON. Each obeys the rate limit as a post to
// /url.php does, a batch counting as its lines. A page of a form shows its
// refusal in the form; the others give their refusal back, for the routes
// to answer in the route's form.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/zone_time.h"
#include "http/http_answer.h"
#include "service/relay_service.h"
#include "storage/code_cache.h"
#include "takedowns/abuse_desk.h"

// About 3.5 KB each, so at most some 7 MB.
inline constexpr size_t QrCodeCacheCapacity = 2048;

class PageRoutes {
 public:
  // Times and days are shown, and today is counted, at `zoneOffset` from
  // UTC; `desk` takes reports of abuse (null: none are taken).
  explicit PageRoutes(RelayService& service, std::chrono::minutes zoneOffset = ChinaStandardTime,
                      AbuseDesk* desk = nullptr)
      : service_(service), zoneOffset_(zoneOffset), desk_(desk), qrCodes_(QrCodeCacheCapacity) {}

  // GET /: the empty bulk page.
  HttpAnswer BulkPage(const std::string& client);
  // POST /: the bulk page's form (urlencoded), answered with the page and
  // its table of results, or the page and why the form was refused.
  HttpAnswer BulkPost(const std::string& body, const std::string& client);
  // POST /api/batch: {"type", "urls"} answered with {"links"}.
  Checked<HttpAnswer> Batch(const std::string& body, const std::string& client);
  // GET /<code>+: the link's page.
  Checked<HttpAnswer> InfoPage(const std::string& code, const std::string& client);
  // GET /api/links/<code>: the link's JSON.
  Checked<HttpAnswer> LinkApi(const std::string& code, const std::string& client);
  // GET /<code>.svg: the QR code of the link's short link, once
  // QrCodeWithoutWaiting found no drawing at hand. A known code costs no
  // rate, as a redirect does not: a page of results loads one per row. A
  // code that is not there costs one request, as a redirect's does.
  Checked<HttpAnswer> QrCode(const std::string& code, const std::string& client);
  // The same answer when the code's drawing is at hand; nothing otherwise.
  std::optional<HttpAnswer> QrCodeWithoutWaiting(const std::string& code);

  // Drops the drawings of `codes`, whose links were deleted.
  void ForgetCodes(const std::vector<std::string>& codes) {
    for (const std::string& code : codes) qrCodes_.Forget(code);
  }

  // GET /report: the form for reporting abuse, the link named by the
  // target's query ("?link=...") filled in.
  HttpAnswer ReportPage(const std::string& target, const std::string& client);
  // POST /report: the form (urlencoded), answered with the page saying
  // the report was taken, or the form again and why not.
  HttpAnswer ReportPost(const std::string& body, const std::string& client);
  // POST /api/report: {"link", "reason", "contact"} answered with
  // {"reported": "<code>"}.
  Checked<HttpAnswer> ReportApi(const std::string& body, const std::string& client);

 private:
  std::chrono::sys_days Today() const;
  Checked<std::string> Report(const ReportForm& form, const std::string& client);
  std::string OperatorContact() const;

  RelayService& service_;
  std::chrono::minutes zoneOffset_;
  AbuseDesk* desk_;
  // The SVG of codes drawn lately, by code: a drawing costs six redirects'
  // CPU, and a code's QR code never changes.
  CodeCache qrCodes_;
};
