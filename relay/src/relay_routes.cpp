#include "relay_routes.h"

#include "ascii_text.h"
#include "gbk_messages.h"
#include "relay_log.h"

namespace {

constexpr const char* LinkType = "text/plain";
constexpr const char* MessageType = "text/plain; charset=GBK";
// Just above what a 2,048-byte address can grow to in the program's
// encoding; cpp-httplib refuses longer form bodies with 413 on its own.
constexpr size_t MaxBodyBytes = 8192;

void Refuse(httplib::Response& response, const Refusal& refusal) {
  response.status = refusal.status;
  if (refusal.retryAfterSeconds > 0) response.set_header("Retry-After", std::to_string(refusal.retryAfterSeconds));
  response.set_content(refusal.message, MessageType);
}

// The message for a status that cpp-httplib or routing set without one.
const char* MessageForStatus(int status) {
  switch (status) {
    case 400: return message::BadRequest;
    case 404: return message::NotFound;
    case 405: return message::MethodNotAllowed;
    case 408: return message::RequestTimeout;
    case 413: return message::BodyTooLarge;
    case 414: return message::UriTooLong;
    case 415: return message::NotForm;
    case 431: return message::HeaderTooLarge;
    default: return message::ServerError;
  }
}

bool IsFormContentType(const std::string& contentType) {
  const std::string_view mediaType = std::string_view(contentType).substr(0, contentType.find(';'));
  return LowerAscii(TrimAsciiSpace(mediaType)) == "application/x-www-form-urlencoded";
}

// Refuses a post that is no form before its body is read: the body may be
// large, and httplib would try to parse a multipart one first.
httplib::Server::HandlerResponse RefuseNonForms(const httplib::Request& request, httplib::Response& response) {
  if (request.method != "POST" || request.path != "/url.php" ||
      IsFormContentType(request.get_header_value("Content-Type"))) {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  Refuse(response, {415, message::NotForm});
  response.set_header("Connection", "close");
  if (ConnectionStream* stream = RelayHttpServer::CurrentStream()) stream->CloseAfterAnswer();
  return httplib::Server::HandlerResponse::Handled;
}

void ShortenRoute(RelayService& service, const httplib::Request& request, httplib::Response& response) {
  const auto link = service.Shorten(request.body, request.remote_addr);
  if (!link.ok()) return Refuse(response, link.refusal());
  response.set_content(link.value(), LinkType);
}

void RedirectRoute(RelayService& service, const httplib::Request& request, httplib::Response& response) {
  const auto address = service.Resolve(request.matches[1]);
  if (!address.ok()) return Refuse(response, address.refusal());
  response.status = 301;
  response.set_header("Location", address.value());
}

}  // namespace

void InstallRoutes(RelayHttpServer& server, RelayService& service) {
  server.set_payload_max_length(MaxBodyBytes);
  server.set_pre_routing_handler(RefuseNonForms);
  server.Post("/url.php", [&service](const httplib::Request& request, httplib::Response& response) {
    ShortenRoute(service, request, response);
  });
  const auto postOnly = [](const httplib::Request&, httplib::Response& response) {
    Refuse(response, {405, message::MethodNotAllowed});
    response.set_header("Allow", "POST");
  };
  server.Get("/url.php", postOnly);
  server.Put("/url.php", postOnly);
  server.Delete("/url.php", postOnly);
  server.Patch("/url.php", postOnly);
  server.Options("/url.php", postOnly);
  server.Get("/healthz", [&service](const httplib::Request&, httplib::Response& response) {
    const RelayService::Health health = service.CheckHealth();
    std::string body = health.ok ? "ok" : message::StorageFailed;
    for (const std::string& figure : health.figures) body += "\n" + figure;
    response.status = health.ok ? 200 : 503;
    response.set_content(body, health.ok ? LinkType : MessageType);
  });
  server.Get(R"(/([0-9A-Za-z]{1,32}))", [&service](const httplib::Request& request, httplib::Response& response) {
    RedirectRoute(service, request, response);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return;
    // A request that failed inside the stream's guards surfaces from
    // httplib as a plain 400; the stream knows the real reason.
    if (const ConnectionStream* stream = RelayHttpServer::CurrentStream()) {
      if (stream->TimedOut()) response.status = 408;
      else if (stream->HeaderTooLarge()) response.status = 431;
    }
    response.set_content(MessageForStatus(response.status), MessageType);
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& exception) {
      LogLine(std::string("request failed: ") + exception.what());
    } catch (...) {
      LogLine("request failed");
    }
    Refuse(response, {500, message::ServerError});
  });
}
