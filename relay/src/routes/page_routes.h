// The answers of the web pages and the JSON API, each once its request is
// read whole and its client known: the bulk page and its form, the batch
// API, a link's page and its JSON. Each obeys the rate limit as a post to
// /url.php does, a batch counting as its lines. A page of a form shows its
// refusal in the form; the others give their refusal back, for the routes
// to answer in the route's form.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "batches/batch_book.h"
#include "core/zone_time.h"
#include "http/http_answer.h"
#include "service/relay_service.h"
#include "storage/code_cache.h"
#include "takedowns/abuse_desk.h"

// Where the batches of bulk posts are kept, and how their addresses look.
struct BatchPages {
  BatchBook* book = nullptr;  // null: no batches are kept
  // The public base of each type, ending in '/': a batch's address is
  // under its type's, where its links are.
  std::map<std::string, std::string, std::less<>> publicBases;
  int keepDays = 90;          // --batch-days, which the pages tell
};

// About 3.5 KB each, so at most some 7 MB.
inline constexpr size_t QrCodeCacheCapacity = 2048;

class PageRoutes {
 public:
  // Times and days are shown, and today is counted, at `zoneOffset` from
  // UTC; `desk` takes reports of abuse (null: none are taken); every
  // bulk post is kept as a batch in `batches`.
  explicit PageRoutes(RelayService& service, std::chrono::minutes zoneOffset = ChinaStandardTime,
                      AbuseDesk* desk = nullptr, BatchPages batches = {})
      : service_(service),
        zoneOffset_(zoneOffset),
        desk_(desk),
        batches_(std::move(batches)),
        qrCodes_(QrCodeCacheCapacity) {}

  // GET /: the empty bulk page.
  HttpAnswer BulkPage(const std::string& client);
  // POST /: the bulk page's form (urlencoded), answered with the page and
  // its table of results, or the page and why the form was refused.
  HttpAnswer BulkPost(const std::string& body, const std::string& client);
  // POST /api/batch: {"type", "urls"} answered with {"links"}.
  Checked<HttpAnswer> Batch(const std::string& body, const std::string& client);
  // GET /b/<id>: the batch's page, its lines in the order `query` asks
  // for; GET /b/<id>.csv: its CSV. Neither is for search engines nor kept
  // by caches. Each costs a request of the client's rate, so that ids
  // cannot be found by trying; an id of no batch, or of none's form, is
  // 404 as any unknown path.
  Checked<HttpAnswer> BatchPage(const std::string& id, std::string_view query, const std::string& client);
  Checked<HttpAnswer> BatchCsv(const std::string& id, const std::string& client);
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
  // The code of each of `lines`' links that the relay serves itself; ""
  // for the others.
  std::vector<std::string> OwnCodes(const std::string& type, const std::vector<ShortenedLine>& lines) const;
  // Keeps `lines` as a batch; answers the path of its page from the bulk
  // page, nothing when none was kept.
  std::optional<std::string> KeepBatch(const std::string& type, const std::vector<ShortenedLine>& lines,
                                       const std::vector<std::string>& codes);
  // The whole address of the batch page at `path`, for `type`.
  std::string BatchAddress(const std::string& type, const std::string& path) const;
  Checked<BatchFigures> FindBatch(const std::string& id, const std::string& client);

  RelayService& service_;
  std::chrono::minutes zoneOffset_;
  AbuseDesk* desk_;
  BatchPages batches_;
  // The SVG of codes drawn lately, by code: a drawing costs six redirects'
  // CPU, and a code's QR code never changes.
  CodeCache qrCodes_;
};
