#include "routes/relay_routes.h"

#include <algorithm>

#include "addresses/client_key.h"
#include "addresses/forwarded_client.h"
#include "http/accept_header.h"
#include "http/request_framing.h"
#include "metrics/relay_metrics.h"
#include "routes/cross_site.h"
#include "service/batch.h"
#include "service/code_minting.h"
#include "service/type_tokens.h"
#include "core/ascii_text.h"
#include "core/form_decoding.h"
#include "core/gbk_messages.h"
#include "core/refusal_reason.h"
#include "core/relay_log.h"
#include "web/page_answers.h"
#include "web/static_files.h"
#include "web/takedown_pages.h"

namespace {

constexpr const char* LinkContentType = "text/plain";
constexpr std::string_view FormMediaType = "application/x-www-form-urlencoded";
constexpr std::string_view JsonMediaType = "application/json";
constexpr std::string_view LinkApiPrefix = "/api/links/";
// A code's QR code: a dot is no character of any code, so no link can
// ever be served at this path.
constexpr std::string_view QrCodeSuffix = ".svg";

enum class Resource {
  Shorten,
  Health,
  Metrics,
  Link,
  Static,
  BulkPage,
  InfoPage,
  QrCode,
  Batch,
  LinkApi,
  ReportPage,
  ReportApi,
  SecurityTxt,
  UnknownApi,
  Unknown
};

// How a resource answers a refusal: the program's GBK line, a page, or
// JSON.
enum class RefusalShape { Line, Page, Json };

struct ResourceRule {
  Resource resource;
  std::vector<std::string_view> methods;  // HEAD is answered as GET without the body
  const char* allow;
  RefusalShape refusalShape;
  const char* name;  // what the access log and the metrics call it
};

const ResourceRule Rules[] = {
    {Resource::Shorten, {"POST"}, "POST", RefusalShape::Line, "shorten"},
    {Resource::Health, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "health"},
    {Resource::Metrics, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "metrics"},
    {Resource::Link, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "redirect"},
    {Resource::Static, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "static"},
    {Resource::BulkPage, {"GET", "HEAD", "POST"}, "GET, HEAD, POST", RefusalShape::Page, "bulk_page"},
    {Resource::InfoPage, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Page, "info_page"},
    {Resource::QrCode, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Page, "qr_code"},
    {Resource::Batch, {"POST"}, "POST", RefusalShape::Json, "batch"},
    {Resource::LinkApi, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Json, "link_api"},
    {Resource::ReportPage, {"GET", "HEAD", "POST"}, "GET, HEAD, POST", RefusalShape::Page, "report_page"},
    {Resource::ReportApi, {"POST"}, "POST", RefusalShape::Json, "report_api"},
    {Resource::SecurityTxt, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "security_txt"},
    {Resource::UnknownApi, {}, "", RefusalShape::Json, "unknown_api"},
    {Resource::Unknown, {}, "", RefusalShape::Line, "unknown"},
};

// What a post to a resource must send, and how much of it.
struct PostRule {
  Resource resource;
  std::string_view mediaType;
  const char* wrongType;
  size_t bodyLimit;
  const char* tooLarge;
};

const PostRule PostRules[] = {
    {Resource::Shorten, FormMediaType, message::NotForm, MaxBodyBytes, message::BodyTooLarge},
    {Resource::BulkPage, FormMediaType, message::NotForm, MaxBatchBodyBytes, message::BatchTooLarge},
    {Resource::Batch, JsonMediaType, message::NotJsonType, MaxBatchBodyBytes, message::BatchTooLarge},
    {Resource::ReportPage, FormMediaType, message::NotForm, MaxBodyBytes, message::BodyTooLarge},
    {Resource::ReportApi, JsonMediaType, message::NotJsonType, MaxBodyBytes, message::BodyTooLarge},
};

struct Route {
  Resource resource;
  std::string code;  // of a link, its page or its JSON
};

Route RouteOf(std::string_view path) {
  if (path == "/url.php") return {Resource::Shorten, ""};
  if (path == "/healthz") return {Resource::Health, ""};
  if (path == "/metrics") return {Resource::Metrics, ""};
  if (path == "/") return {Resource::BulkPage, ""};
  if (path == "/api/batch") return {Resource::Batch, ""};
  if (path == "/api/report") return {Resource::ReportApi, ""};
  if (path == "/report") return {Resource::ReportPage, ""};
  if (path == "/.well-known/security.txt") return {Resource::SecurityTxt, ""};
  if (path.starts_with(LinkApiPrefix) && IsCode(path.substr(LinkApiPrefix.size()))) {
    return {Resource::LinkApi, std::string(path.substr(LinkApiPrefix.size()))};
  }
  if (path == "/api" || path.starts_with("/api/")) return {Resource::UnknownApi, ""};
  if (FindStaticFile(path)) return {Resource::Static, ""};
  if (!path.starts_with('/')) return {Resource::Unknown, ""};
  const std::string_view rest = path.substr(1);
  if (rest.ends_with('+') && IsCode(rest.substr(0, rest.size() - 1))) {
    return {Resource::InfoPage, std::string(rest.substr(0, rest.size() - 1))};
  }
  if (rest.ends_with(QrCodeSuffix) && IsCode(rest.substr(0, rest.size() - QrCodeSuffix.size()))) {
    return {Resource::QrCode, std::string(rest.substr(0, rest.size() - QrCodeSuffix.size()))};
  }
  if (IsCode(rest)) return {Resource::Link, std::string(rest)};
  return {Resource::Unknown, ""};
}

const ResourceRule& RuleOf(Resource resource) {
  return *std::find_if(std::begin(Rules), std::end(Rules),
                       [resource](const ResourceRule& rule) { return rule.resource == resource; });
}

const PostRule* PostRuleOf(std::string_view method, std::string_view target) {
  if (method != "POST") return nullptr;
  const Resource resource = RouteOf(PathOfTarget(target)).resource;
  const auto rule = std::find_if(std::begin(PostRules), std::end(PostRules),
                                 [resource](const PostRule& post) { return post.resource == resource; });
  return rule == std::end(PostRules) ? nullptr : &*rule;
}

bool HasMediaType(std::string_view contentType, std::string_view mediaType) {
  return LowerAscii(TrimAsciiSpace(contentType.substr(0, contentType.find(';')))) == mediaType;
}

// `refusal` in the shape that `resource` answers in.
HttpAnswer RefusalOf(Resource resource, const Refusal& refusal) {
  const RefusalShape shape = RuleOf(resource).refusalShape;
  if (shape == RefusalShape::Line) return RefusalAnswer(refusal);
  if (shape == RefusalShape::Json) return JsonRefusalAnswer(refusal);
  if (resource == Resource::BulkPage) {
    BulkPageView view;
    view.refusal = refusal;
    return BulkPageAnswer(view);
  }
  if (resource == Resource::ReportPage) {
    ReportPageView view;
    view.refusal = refusal;
    return ReportPageAnswer(view);
  }
  return RefusalPageAnswer(refusal);
}

// The refusal of a method that `resource` does not take, or nothing.
std::optional<HttpAnswer> RefuseMethod(Resource resource, std::string_view method) {
  const ResourceRule& rule = RuleOf(resource);
  if (std::find(rule.methods.begin(), rule.methods.end(), method) != rule.methods.end()) return std::nullopt;
  HttpAnswer answer = RefusalOf(resource, {405, message::MethodNotAllowed});
  answer.headers.emplace_back("Allow", rule.allow);
  return answer;
}

// A redirect that counts a visit asks not to be kept: a browser that kept
// the 301 would never come back to be counted.
HttpAnswer RedirectTo(const std::string& address, bool counted) {
  HttpAnswer answer;
  answer.status = 301;
  answer.headers.emplace_back("Location", address);
  if (counted) answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

// A browser that opens a mistyped short link is shown the 404 page, with
// its way to the bulk page; the program and scripts keep the GBK line.
// Only a path of one segment: the page's links are relative to the
// folder of the request, and deeper it would lose its stylesheet.
bool WantsNotFoundPage(const RelayRequest& request) {
  return (request.method == "GET" || request.method == "HEAD") && request.path.find('/', 1) == std::string::npos &&
         AcceptsHtml(request.accept);
}

// A blocked link is gone for good as far as its visitors know; no one
// keeps the answer, so that a link unblocked redirects again at once.
HttpAnswer BlockedAnswer(const LinkBlock& block, std::string_view accept) {
  const Refusal gone{410, message::LinkBlocked};
  HttpAnswer answer = AcceptsHtml(accept) ? HtmlAnswer(410, RenderBlockedPage(block.reason)) : RefusalAnswer(gone);
  answer.headers.emplace_back("Cache-Control", "no-store");
  answer.note.refusal = RefusalReason(gone);
  return answer;
}

HttpAnswer StaticAnswer(std::string_view path) {
  const auto file = FindStaticFile(path);
  return PageAnswer(200, file->contentType, std::string(file->body));
}

}  // namespace

RelayRoutes::RelayRoutes(RelayService& service, HealthFigures serverFigures, std::set<std::string> trustedProxies,
                         std::chrono::minutes zoneOffset, AbuseDesk* desk)
    : service_(service),
      pages_(service, zoneOffset, desk),
      desk_(desk),
      serverFigures_(std::move(serverFigures)),
      trustedProxies_(std::move(trustedProxies)) {}

std::optional<HttpAnswer> RelayRoutes::RefuseBeforeBody(std::string_view method, std::string_view target,
                                                        std::string_view contentType) const {
  const PostRule* rule = PostRuleOf(method, target);
  if (rule == nullptr || HasMediaType(contentType, rule->mediaType)) return std::nullopt;
  HttpAnswer answer = RefusalOf(rule->resource, {415, rule->wrongType});
  answer.closeConnection = true;
  return answer;
}

size_t RelayRoutes::BodyLimit(std::string_view method, std::string_view target) const {
  const PostRule* rule = PostRuleOf(method, target);
  return rule != nullptr ? rule->bodyLimit : MaxBodyBytes;
}

HttpAnswer RelayRoutes::BodyTooLarge(std::string_view method, std::string_view target) const {
  const PostRule* rule = PostRuleOf(method, target);
  const Resource resource = RouteOf(PathOfTarget(target)).resource;
  HttpAnswer answer = RefusalOf(resource, {413, rule != nullptr ? rule->tooLarge : message::BodyTooLarge});
  answer.closeConnection = true;
  return answer;
}

void RelayRoutes::AllowMetrics(std::set<std::string> addresses) { metricsAllowed_ = std::move(addresses); }

void RelayRoutes::Note(const RelayRequest& request, HttpAnswer& answer) const {
  AnswerNote& note = answer.note;
  note.route = RuleOf(RouteOf(request.path).resource).name;
  note.client = ForwardedClient(request.client, request.forwardedFor, trustedProxies_);
  if (request.method == "POST" && note.route == RuleOf(Resource::Shorten).name) {
    // Only a token the relay knows: anything else may be a user's text.
    if (const auto fields = ParseForm(request.body)) {
      const auto type = fields->find("type");
      if (type != fields->end() && IsTypeToken(type->second)) note.linkType = type->second;
    }
  }
  // Refusals carry their reasons; anything else of 400 and up is counted too.
  if (answer.status >= 400 && note.refusal.empty()) note.refusal = "other";
}

std::optional<HttpAnswer> RelayRoutes::AnswerWithoutWaiting(const RelayRequest& request) {
  auto answer = MakeAnswerWithoutWaiting(request);
  if (answer) Note(request, *answer);
  return answer;
}

HttpAnswer RelayRoutes::Answer(const RelayRequest& request) {
  HttpAnswer answer = MakeAnswer(request);
  Note(request, answer);
  return answer;
}

std::optional<HttpAnswer> RelayRoutes::MakeAnswerWithoutWaiting(const RelayRequest& request) {
  const Route route = RouteOf(request.path);
  if (route.resource == Resource::Unknown && WantsNotFoundPage(request)) {
    return RefusalPageAnswer({404, message::NotFound});
  }
  if (route.resource == Resource::Unknown || route.resource == Resource::UnknownApi) {
    return RefusalOf(route.resource, {404, message::NotFound});
  }
  if (auto refused = RefuseMethod(route.resource, request.method)) return refused;
  if (route.resource == Resource::Static) return StaticAnswer(request.path);
  if (route.resource == Resource::SecurityTxt) return SecurityTxt();
  if (route.resource == Resource::QrCode) return pages_.QrCodeWithoutWaiting(route.code);
  if (route.resource != Resource::Link) return std::nullopt;
  if (auto block = service_.BlockOf(route.code)) return BlockedAnswer(*block, request.accept);
  const auto address = service_.ResolveWithoutWaiting(route.code);
  if (!address) {
    // Refused here, a flood of made-up codes costs no worker either.
    const auto refused =
        service_.RefuseSearchPastRate(ForwardedClient(request.client, request.forwardedFor, trustedProxies_));
    if (refused) return RefusalOf(route.resource, *refused);
    return std::nullopt;
  }
  return Found(request, route.code, *address, "cache");
}

HttpAnswer RelayRoutes::MakeAnswer(const RelayRequest& request) {
  if (auto answer = MakeAnswerWithoutWaiting(request)) return std::move(*answer);
  if (auto refused = RefuseBeforeBody(request.method, request.target, request.contentType)) return *refused;
  const Route route = RouteOf(request.path);
  if (request.method == "POST" && IsCrossSite(request.origin, request.fetchSite, request.host)) {
    return RefusalOf(route.resource, {403, message::CrossSitePost});
  }
  try {
    const std::string client = ForwardedClient(request.client, request.forwardedFor, trustedProxies_);
    switch (route.resource) {
      case Resource::Shorten: return Shorten(request, client);
      case Resource::Health: return Health();
      case Resource::Metrics: return MetricsAnswer(client);
      case Resource::Link: return Redirect(request, route.code, client);
      case Resource::BulkPage:
        return request.method == "POST" ? pages_.BulkPost(request.body, client) : pages_.BulkPage(client);
      case Resource::InfoPage: return pages_.InfoPage(route.code, client);
      case Resource::QrCode: return pages_.QrCode(route.code, client);
      case Resource::Batch: return pages_.Batch(request.body, client);
      case Resource::LinkApi: return pages_.LinkApi(route.code, client);
      case Resource::ReportPage:
        return request.method == "POST" ? pages_.ReportPost(request.body, client)
                                        : pages_.ReportPage(request.target, client);
      case Resource::ReportApi: return pages_.ReportApi(request.body, client);
      case Resource::SecurityTxt:
      case Resource::Static:
      case Resource::UnknownApi:
      case Resource::Unknown: break;  // answered at once
    }
  } catch (const std::exception& error) {
    LogLine(std::string("request failed: ") + error.what());
  }
  return RefusalOf(route.resource, {500, message::ServerError});
}

HttpAnswer RelayRoutes::Shorten(const RelayRequest& request, const std::string& client) {
  const auto link = service_.Shorten(request.body, client);
  if (!link.ok()) return RefusalAnswer(link.refusal());
  HttpAnswer answer;
  answer.contentType = LinkContentType;
  answer.body = link.value();
  return answer;
}

HttpAnswer RelayRoutes::Redirect(const RelayRequest& request, const std::string& code,
                                  const std::string& client) {
  const auto address = service_.Resolve(code, client);
  if (!address.ok()) {
    const bool page = address.refusal().status == 404 && WantsNotFoundPage(request);
    return page ? RefusalPageAnswer(address.refusal()) : RefusalAnswer(address.refusal());
  }
  return Found(request, code, address.value(), "store");
}

HttpAnswer RelayRoutes::Found(const RelayRequest& request, const std::string& code, const std::string& address,
                              const char* source) {
  // The code's own block was looked at before its address was looked up.
  if (auto block = service_.HostBlockOf(address)) return BlockedAnswer(*block, request.accept);
  if (request.method == "GET") service_.CountVisit(code);
  Metrics().redirects.Add({source});
  return RedirectTo(address, service_.CountsVisits());
}

HttpAnswer RelayRoutes::SecurityTxt() const {
  if (desk_ == nullptr || desk_->contact().empty()) return RefusalAnswer({404, message::NotFound});
  HttpAnswer answer;
  answer.contentType = "text/plain; charset=utf-8";
  answer.body = ::SecurityTxt(desk_->contact(), std::chrono::system_clock::now());
  return answer;
}

HttpAnswer RelayRoutes::MetricsAnswer(const std::string& client) {
  // Anyone else is told there is nothing here, as for any unknown path.
  if (!IsLoopbackClient(client) && !metricsAllowed_.contains(client)) {
    return RefusalOf(Resource::Metrics, {404, message::NotFound});
  }
  HttpAnswer answer;
  answer.contentType = "text/plain; version=0.0.4; charset=utf-8";
  answer.body = Metrics().Render();
  return answer;
}

HttpAnswer RelayRoutes::Health() {
  const RelayService::Health health = service_.CheckHealth();
  HttpAnswer answer;
  if (health.ok) {
    answer.contentType = LinkContentType;
    answer.body = "ok";
  } else {
    answer = RefusalAnswer({503, health.unreachable ? message::StorageUnavailable : message::StorageFailed});
  }
  for (const std::string& line : health.figures) answer.body += "\n" + line;
  if (serverFigures_) {
    for (const std::string& line : serverFigures_()) answer.body += "\n" + line;
  }
  return answer;
}
