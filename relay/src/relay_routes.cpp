/*
 * Turns a request's method, target and body into an HTTP answer. The target is cut down to its
 * path, which decides the resource and so the methods allowed. RefuseBeforeBody needs only the
 * headers; AnswerAtOnce settles unknown paths, wrong methods and links the service can resolve at
 * once, and answers nothing for the rest. Answer begins with that same step, then runs the
 * resource's handler, where refusals become plain-text answers and exceptions a 500.
 */
#include "relay_routes.h"

#include <algorithm>

#include "ascii_text.h"
#include "forwarded_client.h"
#include "gbk_messages.h"
#include "relay_log.h"

namespace {

constexpr const char* LinkType = "text/plain";
constexpr const char* MessageType = "text/plain; charset=GBK";
constexpr size_t MaxCodeLength = 32;

enum class Resource { Shorten, Health, Link, Unknown };

struct ResourceMethods {
  Resource resource;
  std::vector<std::string_view> methods;  // HEAD is answered as GET without the body
  // Sent as the Allow header, while `methods` decides what is accepted, so the two must list the
  // same methods.
  const char* allow;
};

const ResourceMethods Methods[] = {
    {Resource::Shorten, {"POST"}, "POST"},
    {Resource::Health, {"GET", "HEAD"}, "GET, HEAD"},
    {Resource::Link, {"GET", "HEAD"}, "GET, HEAD"},
};

bool IsCode(std::string_view text) {
  return !text.empty() && text.size() <= MaxCodeLength && std::all_of(text.begin(), text.end(), [](char c) {
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

Resource ResourceOf(std::string_view path) {
  if (path == "/url.php") return Resource::Shorten;
  // "healthz" is itself a well-formed code, so this test must come before IsCode. "url.php" could
  // not be one, because of its dot.
  if (path == "/healthz") return Resource::Health;
  if (path.starts_with('/') && IsCode(path.substr(1))) return Resource::Link;
  return Resource::Unknown;
}

bool IsFormContentType(std::string_view contentType) {
  // Parameters such as "; charset=GBK" are cut off; without a semicolon, find gives npos and the
  // whole value is kept.
  const std::string_view mediaType = contentType.substr(0, contentType.find(';'));
  return LowerAscii(TrimAsciiSpace(mediaType)) == "application/x-www-form-urlencoded";
}

// The refusal of a method that `resource` does not take, or nothing.
std::optional<HttpAnswer> RefuseMethod(Resource resource, std::string_view method) {
  for (const ResourceMethods& entry : Methods) {
    if (entry.resource != resource) continue;
    if (std::find(entry.methods.begin(), entry.methods.end(), method) != entry.methods.end()) return std::nullopt;
    HttpAnswer answer = RefusalAnswer({405, message::MethodNotAllowed});
    answer.headers.emplace_back("Allow", entry.allow);
    return answer;
  }
  // Only Resource::Unknown has no row in the table, and AnswerAtOnce has answered it with 404
  // before asking here.
  return std::nullopt;
}

HttpAnswer RedirectTo(const std::string& address) {
  HttpAnswer answer;
  answer.status = 301;
  answer.headers.emplace_back("Location", address);
  return answer;
}

}  // namespace

HttpAnswer RefusalAnswer(const Refusal& refusal) {
  HttpAnswer answer;
  answer.status = refusal.status;
  answer.contentType = MessageType;
  answer.body = refusal.message;
  // A refusal with zero seconds carries no Retry-After header.
  if (refusal.retryAfterSeconds > 0) answer.headers.emplace_back("Retry-After", std::to_string(refusal.retryAfterSeconds));
  return answer;
}

std::string PathOfTarget(std::string_view target) {
  const std::string lower = LowerAscii(target.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://")) {
    const size_t authority = target.find("://") + 3;
    const size_t path = target.find_first_of("/?", authority);
    target = path == std::string_view::npos || target[path] == '?' ? std::string_view("/") : target.substr(path);
  }
  return std::string(target.substr(0, target.find('?')));
}

RelayRoutes::RelayRoutes(RelayService& service, HealthFigures serverFigures, std::set<std::string> trustedProxies)
    : service_(service), serverFigures_(std::move(serverFigures)), trustedProxies_(std::move(trustedProxies)) {}

std::optional<HttpAnswer> RelayRoutes::RefuseBeforeBody(std::string_view method, std::string_view target,
                                                        std::string_view contentType) const {
  // Only a POST to the shortening path with another content type is refused here; wrong methods
  // and unknown paths are left to AnswerAtOnce.
  if (method != "POST" || ResourceOf(PathOfTarget(target)) != Resource::Shorten || IsFormContentType(contentType)) {
    return std::nullopt;
  }
  HttpAnswer answer = RefusalAnswer({415, message::NotForm});
  // The body has not been read, so on a connection kept open its bytes would be taken for the next
  // request.
  answer.closeConnection = true;
  return answer;
}

std::optional<HttpAnswer> RelayRoutes::AnswerAtOnce(const RelayRequest& request) {
  const std::string path = PathOfTarget(request.target);
  const Resource resource = ResourceOf(path);
  if (resource == Resource::Unknown) return RefusalAnswer({404, message::NotFound});
  if (auto refused = RefuseMethod(resource, request.method)) return refused;
  if (resource != Resource::Link) return std::nullopt;
  const auto address = service_.ResolveAtOnce(path.substr(1));
  // No address here does not mean the code is unknown: Answer goes on to ask Resolve, which can
  // also refuse.
  if (!address) return std::nullopt;
  return RedirectTo(*address);
}

HttpAnswer RelayRoutes::Answer(const RelayRequest& request) {
  if (auto answer = AnswerAtOnce(request)) return std::move(*answer);
  const std::string path = PathOfTarget(request.target);
  const Resource resource = ResourceOf(path);
  try {
    switch (resource) {
      case Resource::Shorten: return Shorten(request);
      case Resource::Health: return Health();
      case Resource::Link: return Redirect(path.substr(1));
      // AnswerAtOnce has already answered unknown paths, so this case only completes the switch.
      case Resource::Unknown: break;
    }
  } catch (const std::exception& error) {
    LogLine(std::string("request failed: ") + error.what());
  }
  return RefusalAnswer({500, message::ServerError});
}

HttpAnswer RelayRoutes::Shorten(const RelayRequest& request) {
  // Answer does not make this check itself, so a request that comes without an earlier
  // RefuseBeforeBody is still held to the form type.
  if (auto refused = RefuseBeforeBody(request.method, request.target, request.contentType)) return *refused;
  const auto link =
      service_.Shorten(request.body, ForwardedClient(request.client, request.forwardedFor, trustedProxies_));
  if (!link.ok()) return RefusalAnswer(link.refusal());
  HttpAnswer answer;
  answer.contentType = LinkType;
  answer.body = link.value();
  return answer;
}

HttpAnswer RelayRoutes::Redirect(const std::string& code) {
  const auto address = service_.Resolve(code);
  if (!address.ok()) return RefusalAnswer(address.refusal());
  return RedirectTo(address.value());
}

HttpAnswer RelayRoutes::Health() {
  const RelayService::Health health = service_.CheckHealth();
  HttpAnswer answer;
  if (health.ok) {
    answer.contentType = LinkType;
    answer.body = "ok";
  } else {
    // Both failures answer 503; only the message tells an unreachable store from a failing one.
    answer = RefusalAnswer({503, health.unreachable ? message::StorageUnavailable : message::StorageFailed});
  }
  // The figures follow the first line of a failure as well as of "ok", one to a line, as in "ok",
  // then "connections: 3/100".
  for (const std::string& line : health.figures) answer.body += "\n" + line;
  if (serverFigures_) {
    for (const std::string& line : serverFigures_()) answer.body += "\n" + line;
  }
  return answer;
}
