// One HTTP answer as a value, and its bytes on the wire. The bytes are
// written here rather than by a library so that clients, the program first,
// can rely on their exact form: headers in alphabetical order,
// Content-Length on every answer, Content-Type only with a body.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/refusal.h"

// What the routes tell the access log and the metrics of the request an
// answer is for: empty where the server answered before any route did.
struct AnswerNote {
  std::string route;     // a fixed name, e.g. "shorten", "redirect"
  std::string client;    // as the limits count it (after a trusted proxy)
  std::string linkType;  // of a post, its type token when it is a known one
  std::string refusal;   // a refusal's reason (RefusalReason), empty for an answer given
};

struct HttpAnswer {
  int status = 200;
  std::string contentType;  // empty: no Content-Type (an empty body)
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // others: Location, Allow, Retry-After
  bool closeConnection = false;  // the connection ends after this answer
  AnswerNote note;
};

// `answer` with the Retry-After header that `refusal` asks for, if any.
HttpAnswer WithRetryAfter(HttpAnswer answer, const Refusal& refusal);

// The answer carrying `refusal`'s status and GBK line.
HttpAnswer RefusalAnswer(const Refusal& refusal);

// What the connection does after the answer, as the answer announces it.
struct ConnectionAfter {
  bool close = false;
  std::chrono::seconds keepAliveTimeout{};
  size_t maxRequests = 0;
};

// The status line and headers of `answer`, then its body unless
// `headRequest` (a HEAD keeps the Content-Length of the body it omits).
std::string SerializeAnswer(const HttpAnswer& answer, const ConnectionAfter& after, bool headRequest);

// The reason phrase of `status` ("Not Found").
const char* ReasonPhrase(int status);

// The interim answer to "Expect: 100-continue".
inline constexpr std::string_view ContinueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";
