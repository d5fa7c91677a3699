// The relay's HTTP face: which request goes where, how large a body each
// takes, and in which form it refuses: the program's paths with a one-line
// GBK text, never an empty body or an HTML page; the web pages with a page
// and the API with JSON. No sockets here: a request in, an answer out, so
// that it is tested as a table.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_answer.h"
#include "http/relay_request.h"
#include "http/request_handler.h"
#include "routes/page_routes.h"
#include "service/relay_service.h"
#include "core/refusal.h"
#include "core/zone_time.h"

class RelayRoutes : public RequestHandler {
 public:
  // "name: value" lines that /healthz shows after its first line.
  using HealthFigures = std::function<std::vector<std::string>()>;

  // The X-Forwarded-For of a request from one of `trustedProxies`
  // (canonical IP addresses) names its client; of any other, nothing.
  // The pages show times and count days at `zoneOffset` from UTC; `desk`
  // takes reports of abuse (null: none are taken).
  RelayRoutes(RelayService& service, HealthFigures serverFigures, std::set<std::string> trustedProxies = {},
              std::chrono::minutes zoneOffset = ChinaStandardTime, AbuseDesk* desk = nullptr);

  // The refusal due as soon as the head is in, before any body is read:
  // a post to /url.php or / that is no form, to /api/batch that is no JSON
  // (its body may be large, and is never wanted).
  std::optional<HttpAnswer> RefuseBeforeBody(std::string_view method, std::string_view target,
                                             std::string_view contentType) const override;

  // The largest body that `method` on `target` takes: 256 KiB for a batch
  // (POST / and POST /api/batch), 8 KiB for anything else.
  size_t BodyLimit(std::string_view method, std::string_view target) const override;
  // The 413 for a body over that limit, in the form that `target` answers
  // in; it closes the connection.
  HttpAnswer BodyTooLarge(std::string_view method, std::string_view target) const override;

  // The answer to `request` when it needs neither the store nor an
  // upstream (an unknown path, a method refused, a static file, a link in
  // the store's cache), so that the I/O thread gives it at once; nothing
  // otherwise. A redirect of a GET counts a visit.
  std::optional<HttpAnswer> AnswerWithoutWaiting(const RelayRequest& request) override;

  // The answer to `request`. May wait on the store or an upstream, so it
  // runs on a worker thread, never on an I/O thread.
  HttpAnswer Answer(const RelayRequest& request) override;

  // Clients (canonical IP addresses, as counted after a trusted proxy)
  // that /metrics answers besides loopback; everyone else gets 404.
  void AllowMetrics(std::set<std::string> addresses);

  // Drops what the pages keep of `codes`, whose links were deleted.
  void ForgetCodes(const std::vector<std::string>& codes) { pages_.ForgetCodes(codes); }

 private:
  // AnswerWithoutWaiting and Answer before Note.
  std::optional<HttpAnswer> MakeAnswerWithoutWaiting(const RelayRequest& request);
  HttpAnswer MakeAnswer(const RelayRequest& request);
  // Fills in what the access log and the metrics say of the request
  // `answer` is for, keeping the refusal's reason it was made with.
  void Note(const RelayRequest& request, HttpAnswer& answer) const;
  HttpAnswer MetricsAnswer(const std::string& client);
  HttpAnswer Shorten(const RelayRequest& request, const std::string& client);
  HttpAnswer Redirect(const RelayRequest& request, const std::string& code, const std::string& client);
  // The answer for a code not blocked itself whose address was found, from
  // the cache or the store (`source`, the redirects metric's label): gone
  // if the address's host is listed, else the redirect, its visit counted.
  HttpAnswer Found(const RelayRequest& request, const std::string& code, const std::string& address,
                   const char* source);
  HttpAnswer SecurityTxt() const;
  HttpAnswer Health();

  RelayService& service_;
  PageRoutes pages_;
  AbuseDesk* desk_;
  HealthFigures serverFigures_;
  std::set<std::string> trustedProxies_;
  std::set<std::string> metricsAllowed_;
};
