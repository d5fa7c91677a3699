// The relay's HTTP face: which request goes where, and that every refusal
// is a one-line GBK text, never an empty body or an HTML page. No sockets
// here: a request in, an answer out, so that it is tested as a table.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "http_answer.h"
#include "refusal.h"
#include "relay_service.h"

// A request as read whole from a connection.
struct RelayRequest {
  std::string method;       // as sent, e.g. "POST"
  std::string target;       // origin-form ("/url.php?x") or absolute-form ("http://host/url.php")
  std::string contentType;  // the Content-Type field, empty when missing
  std::string body;
  std::string client;        // the peer's IP address
  std::string forwardedFor;  // every X-Forwarded-For value, joined by commas
};

// The answer carrying `refusal`'s status and GBK line.
HttpAnswer RefusalAnswer(const Refusal& refusal);

// The path of a request target without its query: "/url.php" for
// "/url.php?a=1" and for "http://host/url.php".
std::string PathOfTarget(std::string_view target);

class RelayRoutes {
 public:
  // "name: value" lines that /healthz shows after its first line.
  using HealthFigures = std::function<std::vector<std::string>()>;

  // The X-Forwarded-For of a request from one of `trustedProxies`
  // (canonical IP addresses) names its client; of any other, nothing.
  RelayRoutes(RelayService& service, HealthFigures serverFigures, std::set<std::string> trustedProxies = {});

  // The refusal due as soon as the head is in, before any body is read:
  // a post to /url.php that is no form (its body may be large, and is
  // never wanted).
  std::optional<HttpAnswer> RefuseBeforeBody(std::string_view method, std::string_view target,
                                             std::string_view contentType) const;

  // The answer to `request` when it needs neither the store nor an
  // upstream (an unknown path, a method refused, a link in the store's
  // cache), so that the I/O thread gives it at once; nothing otherwise.
  std::optional<HttpAnswer> AnswerAtOnce(const RelayRequest& request);

  // The answer to `request`. May wait on the store or an upstream, so it
  // runs on a worker thread, never on an I/O thread.
  HttpAnswer Answer(const RelayRequest& request);

 private:
  HttpAnswer Shorten(const RelayRequest& request);
  HttpAnswer Redirect(const std::string& code);
  HttpAnswer Health();

  RelayService& service_;
  HealthFigures serverFigures_;
  std::set<std::string> trustedProxies_;
};
