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

#include "core/refusal.h"
#include "core/zone_time.h"
#include "http/http_answer.h"
#include "http/relay_request.h"
#include "http/request_handler.h"
#include "http/request_match.h"
#include "routes/page_routes.h"
#include "service/relay_service.h"

class RelayRoutes : public RequestHandler {
 public:
  // "name: value" lines that /healthz shows after its first line.
  using HealthFigures = std::function<std::vector<std::string>()>;

  // The X-Forwarded-For of a request from one of `trustedProxies`
  // (canonical IP addresses) names its client; of any other, nothing.
  // The pages show times and count days at `zoneOffset` from UTC; `desk`
  // takes reports of abuse (null: none are taken); `batches` keeps and
  // shows the batches of bulk posts.
  RelayRoutes(RelayService& service, HealthFigures serverFigures, std::set<std::string> trustedProxies = {},
              std::chrono::minutes zoneOffset = ChinaStandardTime, AbuseDesk* desk = nullptr, BatchPages batches = {});

  // The route of `head`, the client as the limits count it, and the
  // refusal due before any body is read: a post to /url.php or / that is
  // no form, to /api/batch that is no JSON (its body may be large, and is
  // never wanted). A batch (POST / and POST /api/batch) takes a body of
  // 256 KiB, anything else 8 KiB.
  RequestMatch Match(const RelayRequest& head) const override;
  // The 413 for a body over that limit, in the form that the route answers
  // in; it closes the connection.
  HttpAnswer BodyTooLarge(const RelayRequest& head, const RequestMatch& match) const override;

  // The answer to `request` when it needs neither the store nor an
  // upstream (an unknown path, a method refused, a post from another
  // site, a static file, a link in the store's cache), so that the I/O
  // thread gives it at once; nothing otherwise. A redirect of a GET counts
  // a visit.
  std::optional<HttpAnswer> AnswerWithoutWaiting(const RelayRequest& request, const RequestMatch& match) override;

  // The rest of the answer to `request`, which AnswerWithoutWaiting left
  // unanswered. May wait on the store or an upstream, so it runs on a
  // worker thread, never on an I/O thread.
  HttpAnswer Answer(const RelayRequest& request, const RequestMatch& match) override;
  // The same; a post to /url.php is told once its link is committed,
  // without a thread waiting for it.
  void AnswerLater(const RelayRequest& request, const RequestMatch& match, Reply reply) override;

  // Clients (canonical IP addresses, as counted after a trusted proxy)
  // that /metrics answers besides loopback; everyone else gets 404.
  void AllowMetrics(std::set<std::string> addresses);

  // Drops what the pages keep of `codes`, whose links were deleted.
  void ForgetCodes(const std::vector<std::string>& codes) { pages_.ForgetCodes(codes); }

 private:
  // AnswerWithoutWaiting and Answer before the note of what they answer.
  std::optional<HttpAnswer> MakeAnswerWithoutWaiting(const RelayRequest& request, const RequestMatch& match);
  HttpAnswer MakeAnswer(const RelayRequest& request, const RequestMatch& match);
  HttpAnswer MetricsAnswer(const RelayRequest& request, const std::string& client);
  // A post to /url.php, its answer told to `reply`.
  void ShortenLater(const RelayRequest& request, const std::string& client, Reply reply);
  // The redirect of a code whose own block was looked at and that the
  // cache did not hold, once the store has answered.
  HttpAnswer RedirectFromStore(const RelayRequest& request, const std::string& code, const std::string& client);
  // The answer for a code not blocked itself whose address was found, from
  // the cache or the store (`source`, the redirects metric's label): gone
  // if the address's host is listed, else the redirect, its visit counted;
  // `ends`: of a link with an end, kept by no browser.
  HttpAnswer Found(const RelayRequest& request, const std::string& code, const std::string& address,
                   const char* source, bool ends = false);
  HttpAnswer SecurityTxt(const RelayRequest& request) const;
  HttpAnswer Health(const RelayRequest& request);

  RelayService& service_;
  PageRoutes pages_;
  AbuseDesk* desk_;
  HealthFigures serverFigures_;
  std::set<std::string> trustedProxies_;
  std::set<std::string> metricsAllowed_;
};
