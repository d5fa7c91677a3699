/*
 * Takes a request from its head to its answer. Match reads the head into a RequestMatch with the
 * route, client, outcome and body limit, and the later calls work from that. AnswerWithoutWaiting
 * comes next and gives what can be told at once; if it gives nothing, Answer or AnswerLater does
 * the rest. That order matters, because unknown paths, refused methods and cross-site posts are
 * turned away only in the quick step. Both steps complete the answer's note for the access log and
 * the metrics before handing it over.
 */
#include "routes/relay_routes.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "addresses/client_key.h"
#include "addresses/forwarded_client.h"
#include "core/ascii_text.h"
#include "core/awaited.h"
#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "http/request_framing.h"
#include "metrics/relay_metrics.h"
#include "routes/cross_site.h"
#include "routes/refusal_form.h"
#include "routes/route_table.h"
#include "web/page_answers.h"
#include "web/static_files.h"

namespace {

// The redirect counter's series of `source`; those of the cache and the
// store, which every redirect counts in, found once.
std::atomic<std::uint64_t>& RedirectsFrom(const char* source) {
  static std::atomic<std::uint64_t>& cache = Metrics().redirects.SeriesOf({"cache"});
  static std::atomic<std::uint64_t>& store = Metrics().redirects.SeriesOf({"store"});
  // Compared as text, not as pointers, since equal literals need not share an address.
  if (std::strcmp(source, "cache") == 0) return cache;
  if (std::strcmp(source, "store") == 0) return store;
  return Metrics().redirects.SeriesOf({source});
}

constexpr const char* LinkContentType = "text/plain";

// The number is the one Match stored, so the cast holds only for a match that Match made.
Resource ResourceOf(const RequestMatch& match) { return static_cast<Resource>(match.route); }

const std::string& CodeOf(const RequestMatch& match) { return match.pathArgument; }

bool HasMediaType(std::string_view contentType, std::string_view mediaType) {
  // Parameters and case are ignored: "Text/Plain; charset=x" is cut at the ';' and lowered to
  // "text/plain". Only the header's side is lowered, so mediaType must be given in lower case.
  return LowerAscii(TrimAsciiSpace(contentType.substr(0, contentType.find(';')))) == mediaType;
}

// Completes what the access log and the metrics say of the request
// `answer` is for: the head's part from the match; the link type and the
// refusal's reason came with the answer.
void Note(const RequestMatch& match, HttpAnswer& answer) {
  answer.note.route = match.note.route;
  answer.note.client = match.note.client;
  // Refusals carry their reasons; anything else of 400 and up is counted too.
  if (answer.status >= 400 && answer.note.refusal.empty()) answer.note.refusal = "other";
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

// A blocked link is gone for good as far as its visitors know; no one
// keeps the answer, so that a link unblocked redirects again at once.
HttpAnswer BlockedAnswer(const RelayRequest& request, const LinkBlock& block) {
  HttpAnswer answer = RefusalFor(Resource::Link, request, {410, message::LinkBlocked}, &block);
  answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

// A redirect refused. An ended link was a redirect a moment ago: nothing
// keeps either.
HttpAnswer LinkRefusal(const RelayRequest& request, const Refusal& refusal) {
  HttpAnswer answer = RefusalFor(Resource::Link, request, refusal);
  if (refusal.status == 410) answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

// A page's or the API's answer, or its refusal in the route's form.
std::string_view QueryOf(std::string_view target) {
  // What is returned is a view into target, so it must not outlive the request's string. A target
  // without '?' and one that ends in it both give an empty query.
  const size_t query = target.find('?');
  return query == std::string_view::npos ? std::string_view() : target.substr(query + 1);
}

HttpAnswer Paged(Resource resource, const RelayRequest& request, const Checked<HttpAnswer>& answer) {
  return answer.ok() ? answer.value() : RefusalFor(resource, request, answer.refusal());
}

HttpAnswer StaticAnswer(std::string_view path) {
  // The path has to be one that FindStaticFile knows; the caller comes here only for
  // Resource::Static.
  const auto file = FindStaticFile(path);
  return PageAnswer(200, file->contentType, std::string(file->body));
}

}  // namespace

// The desk goes to pages_, which hands it the reports, and is kept here too for the contact in
// security.txt. Both hold the plain pointer, so the desk must outlive this object.
RelayRoutes::RelayRoutes(RelayService& service, HealthFigures serverFigures, std::set<std::string> trustedProxies,
                         std::chrono::minutes zoneOffset, AbuseDesk* desk, BatchPages batches)
    : service_(service),
      pages_(service, zoneOffset, desk, std::move(batches)),
      desk_(desk),
      serverFigures_(std::move(serverFigures)),
      trustedProxies_(std::move(trustedProxies)) {}

RequestMatch RelayRoutes::Match(const RelayRequest& head) const {
  Route route = RouteOf(head.path);
  const RouteRule& rule = RuleOf(route.resource);
  RequestMatch match;
  match.route = static_cast<int>(route.resource);
  // The code is moved out of route here; after this only route.resource may still be read.
  match.pathArgument = std::move(route.code);
  match.note.route = rule.name;
  // Rate limits and the metrics check go by this client, not by head.client, so that requests
  // through a trusted proxy count against the client it names and not against the proxy.
  match.note.client = ForwardedClient(head.client, head.forwardedFor, trustedProxies_);
  if (route.resource == Resource::Unknown || route.resource == Resource::UnknownApi) {
    match.outcome = RequestMatch::Outcome::NotFound;
  } else {
    match.outcome = TakesMethod(rule, head.method) ? RequestMatch::Outcome::Handled
                                                   : RequestMatch::Outcome::MethodNotAllowed;
  }
  // True only when the rule has a post part, which is what lets the lines below read rule.post.
  // Any other request falls back to MaxBodyBytes.
  const bool post = head.method == "POST" && rule.post;
  match.bodyLimit = post ? rule.post->bodyLimit : MaxBodyBytes;
  if (post && !HasMediaType(head.contentType, rule.post->mediaType)) {
    match.refusal = RefusalFor(route.resource, head, {415, rule.post->wrongType});
    // The refusal is ready before the body is read. On a connection kept open, the unread body
    // would be taken for the next request.
    match.refusal->closeConnection = true;
  }
  return match;
}

HttpAnswer RelayRoutes::BodyTooLarge(const RelayRequest& head, const RequestMatch& match) const {
  const RouteRule& rule = RuleOf(ResourceOf(match));
  // The same test as in Match, so that the text fits the limit that was passed: the route's own
  // for a post it takes, the general one otherwise.
  const bool post = head.method == "POST" && rule.post;
  HttpAnswer answer = RefusalFor(rule.resource, head, {413, post ? rule.post->tooLarge : message::BodyTooLarge});
  answer.closeConnection = true;
  return answer;
}

// Replaces the whole set instead of adding to it. Loopback clients are let in by MetricsAnswer
// whatever is set here.
void RelayRoutes::AllowMetrics(std::set<std::string> addresses) { metricsAllowed_ = std::move(addresses); }

std::optional<HttpAnswer> RelayRoutes::AnswerWithoutWaiting(const RelayRequest& request, const RequestMatch& match) {
  auto answer = MakeAnswerWithoutWaiting(request, match);
  // Nothing is noted when there is no answer yet, as AnswerLater notes its own.
  if (answer) Note(match, *answer);
  return answer;
}

HttpAnswer RelayRoutes::Answer(const RelayRequest& request, const RequestMatch& match) {
  // Waits for the reply, so the lambda may hold request and match by reference until then.
  return Awaited<HttpAnswer>([&](Reply reply) { AnswerLater(request, match, std::move(reply)); });
}

void RelayRoutes::AnswerLater(const RelayRequest& request, const RequestMatch& match, Reply reply) {
  // match is held by reference here, and request in ShortenLater, so both must live until reply
  // has been called, which may be after this method has returned.
  const auto noted = [&match, reply = std::move(reply)](HttpAnswer answer) {
    Note(match, answer);
    reply(std::move(answer));
  };
  // Only a handled shorten post may be answered after this call returns; the other routes reply
  // within it.
  if (ResourceOf(match) != Resource::Shorten || match.outcome != RequestMatch::Outcome::Handled) {
    return noted(MakeAnswer(request, match));
  }
  // Told once: a failure after the post was handed over is the
  // continuation's to answer.
  auto told = std::make_shared<std::atomic<bool>>(false);
  const auto once = [told, noted](HttpAnswer answer) {
    // exchange gives back the old value: the first caller sees false and replies, a later one sees
    // true and is dropped, even if two threads come at once. The flag is shared because copies of
    // this lambda may outlive the call.
    if (!told->exchange(true)) noted(std::move(answer));
  };
  try {
    ShortenLater(request, match.note.client, once);
  } catch (const std::exception& error) {
    LogLine(std::string("request failed: ") + error.what());
    once(RefusalFor(Resource::Shorten, request, {500, message::ServerError}));
  }
}

std::optional<HttpAnswer> RelayRoutes::MakeAnswerWithoutWaiting(const RelayRequest& request,
                                                                const RequestMatch& match) {
  const Resource resource = ResourceOf(match);
  switch (match.outcome) {
    case RequestMatch::Outcome::NotFound: return RefusalFor(resource, request, {404, message::NotFound});
    case RequestMatch::Outcome::MethodNotAllowed: {
      HttpAnswer answer = RefusalFor(resource, request, {405, message::MethodNotAllowed});
      answer.headers.emplace_back("Allow", RuleOf(resource).allow);
      return answer;
    }
    case RequestMatch::Outcome::Handled: break;
  }
  // Asked after the outcome, so a cross-site post to an unknown path is still 404 and one to a
  // route without posts 405. It comes before any route is served, so that all handled posts pass
  // through it.
  if (request.method == "POST" && IsCrossSite(request.origin, request.fetchSite, request.host)) {
    return RefusalFor(resource, request, {403, message::CrossSitePost});
  }
  if (resource == Resource::Static) return StaticAnswer(request.path);
  if (resource == Resource::SecurityTxt) return SecurityTxt(request);
  // Nothing here means that the drawing is not at hand, and MakeAnswer goes on to draw it.
  if (resource == Resource::QrCode) return pages_.QrCodeWithoutWaiting(CodeOf(match));
  if (resource != Resource::Link) return std::nullopt;
  const std::string& code = CodeOf(match);
  // The block is looked at before the cache; the other way round, a blocked code whose address is
  // still cached would go on redirecting.
  if (auto block = service_.BlockOf(code)) return BlockedAnswer(request, *block);
  // Refused here, a flood of made-up codes costs no worker either.
  const RelayService::QuickAddress quick = service_.ResolveWithoutWaiting(code, match.note.client);
  if (quick.address) return Found(request, code, *quick.address, "cache", quick.ends);
  if (quick.refusal) return LinkRefusal(request, *quick.refusal);
  // Neither an address nor a refusal: only the store can tell, so the request goes on to
  // RedirectFromStore.
  return std::nullopt;
}

HttpAnswer RelayRoutes::MakeAnswer(const RelayRequest& request, const RequestMatch& match) {
  const Resource resource = ResourceOf(match);
  try {
    const std::string& client = match.note.client;
    switch (resource) {
      case Resource::Shorten: break;  // AnswerLater's
      case Resource::Health: return Health(request);
      case Resource::Metrics: return MetricsAnswer(request, client);
      case Resource::Link: return RedirectFromStore(request, CodeOf(match), client);
      case Resource::BulkPage:
        return request.method == "POST" ? pages_.BulkPost(request.body, client) : pages_.BulkPage(client);
      case Resource::InfoPage: return Paged(resource, request, pages_.InfoPage(CodeOf(match), client));
      case Resource::QrCode: return Paged(resource, request, pages_.QrCode(CodeOf(match), client));
      case Resource::Batch: return Paged(resource, request, pages_.Batch(request.body, client));
      case Resource::LinkApi: return Paged(resource, request, pages_.LinkApi(CodeOf(match), client));
      case Resource::BatchPage:
        return Paged(resource, request, pages_.BatchPage(CodeOf(match), QueryOf(request.target), client));
      case Resource::BatchCsv: return Paged(resource, request, pages_.BatchCsv(CodeOf(match), client));
      case Resource::ReportPage:
        return request.method == "POST" ? pages_.ReportPost(request.body, client)
                                        : pages_.ReportPage(request.target, client);
      case Resource::ReportApi: return Paged(resource, request, pages_.ReportApi(request.body, client));
      case Resource::SecurityTxt:
      case Resource::Static:
      case Resource::UnknownApi:
      case Resource::Unknown: break;  // answered at once
    }
  } catch (const std::exception& error) {
    LogLine(std::string("request failed: ") + error.what());
  }
  // Reached after an exception, or by a route that left the switch because it belongs to
  // AnswerWithoutWaiting or ShortenLater. The refusal still takes the route's form.
  return RefusalFor(resource, request, {500, message::ServerError});
}

void RelayRoutes::ShortenLater(const RelayRequest& request, const std::string& client, Reply reply) {
  // The continuation may run after this method has returned, and it still reads request when the
  // post was refused.
  service_.ShortenPostLater(request.body, client, [&request, reply = std::move(reply)](RelayService::PostedLink posted) {
    HttpAnswer answer;
    if (posted.link.ok()) {
      answer.contentType = LinkContentType;
      answer.body = posted.link.value();
    } else {
      answer = RefusalFor(Resource::Shorten, request, posted.link.refusal());
    }
    // Set for refused posts as well as for links; Note later adds its own fields and leaves this
    // one alone.
    answer.note.linkType = std::move(posted.knownType);
    reply(std::move(answer));
  });
}

HttpAnswer RelayRoutes::RedirectFromStore(const RelayRequest& request, const std::string& code,
                                          const std::string& client) {
  // The last argument is true for GET alone, the same test by which Found counts a visit.
  const auto stored = service_.ResolveFromStore(code, client, request.method == "GET");
  if (!stored.ok()) return LinkRefusal(request, stored.refusal());
  return Found(request, code, stored.value().address, "store", stored.value().ends);
}

HttpAnswer RelayRoutes::Found(const RelayRequest& request, const std::string& code, const std::string& address,
                              const char* source, bool ends) {
  // The code's own block was looked at before its address was looked up.
  if (auto block = service_.HostBlockOf(address)) return BlockedAnswer(request, *block);
  // A HEAD gets the same redirect and adds to the redirect counter, but is no visit. Both counts
  // come after the block test, so a blocked host adds to neither.
  if (request.method == "GET") service_.CountVisit(code);
  // Relaxed order is enough, as the counter stands alone and no other data is read on the strength
  // of it.
  RedirectsFrom(source).fetch_add(1, std::memory_order_relaxed);
  // A browser that kept the redirect of a link that ends would follow it
  // past its end.
  return RedirectTo(address, ends || service_.CountsVisits());
}

HttpAnswer RelayRoutes::SecurityTxt(const RelayRequest& request) const {
  // Without a contact there is nothing to publish, so the path answers as if it did not exist.
  if (desk_ == nullptr || desk_->contact().empty()) return RefusalFor(Resource::SecurityTxt, request, {404, message::NotFound});
  HttpAnswer answer;
  answer.contentType = "text/plain; charset=utf-8";
  answer.body = ::SecurityTxt(desk_->contact(), std::chrono::system_clock::now());
  return answer;
}

HttpAnswer RelayRoutes::MetricsAnswer(const RelayRequest& request, const std::string& client) {
  // Anyone else is told there is nothing here, as for any unknown path.
  if (!IsLoopbackClient(client) && !metricsAllowed_.contains(client)) {
    return RefusalFor(Resource::Metrics, request, {404, message::NotFound});
  }
  HttpAnswer answer;
  answer.contentType = "text/plain; version=0.0.4; charset=utf-8";
  answer.body = Metrics().Render();
  return answer;
}

HttpAnswer RelayRoutes::Health(const RelayRequest& request) {
  const RelayService::Health health = service_.CheckHealth();
  HttpAnswer answer;
  if (health.ok) {
    answer.contentType = LinkContentType;
    answer.body = "ok";
  } else {
    // Only the first line differs between a healthy and a failing store; the figures below are
    // added to either.
    answer = RefusalFor(Resource::Health, request,
                        {503, health.unreachable ? message::StorageUnavailable : message::StorageFailed});
  }
  // Each line brings its own newline in front, so "ok" and "links: 3/10" become "ok\nlinks: 3/10"
  // with none at the end.
  for (const std::string& line : health.figures) answer.body += "\n" + line;
  // The figures function may be empty, and calling an empty std::function throws.
  if (serverFigures_) {
    for (const std::string& line : serverFigures_()) answer.body += "\n" + line;
  }
  return answer;
}
