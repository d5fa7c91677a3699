/*
 * Builds the answer for a refusal and turns any HttpAnswer into the bytes to send. SerializeAnswer
 * adds the headers that follow from the body, the connection and the method to the answer's own,
 * sorts them all and writes them out. RefusalAnswer fills in an answer and passes it through
 * WithRetryAfter, which other answers can use too.
 */
#include "http/http_answer.h"

#include <algorithm>

#include "core/ascii_text.h"
#include "core/refusal_reason.h"

namespace {

struct StatusReason {
  int status;
  const char* reason;
};

// A status missing here still goes out, with the phrase "Unknown", so a new status needs its
// entry.
constexpr StatusReason Reasons[] = {
    {100, "Continue"},
    {200, "OK"},
    {201, "Created"},
    {301, "Moved Permanently"},
    {303, "See Other"},
    {400, "Bad Request"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {410, "Gone"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {507, "Insufficient Storage"},
};

// Ignores case, so the order does not depend on how a route spells a header name.
bool NameBefore(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
  return LowerAscii(a.first) < LowerAscii(b.first);
}

}  // namespace

const char* ReasonPhrase(int status) {
  for (const StatusReason& entry : Reasons) {
    if (entry.status == status) return entry.reason;
  }
  return "Unknown";
}

std::string SerializeAnswer(const HttpAnswer& answer, const ConnectionAfter& after, bool headRequest) {
  std::vector<std::pair<std::string, std::string>> headers = answer.headers;
  headers.emplace_back("Content-Length", std::to_string(answer.body.size()));
  if (!answer.contentType.empty()) headers.emplace_back("Content-Type", answer.contentType);
  // Only `after` is read here: answer.closeConnection does not change the bytes, so the caller has
  // to carry it into after.close.
  if (after.close) {
    headers.emplace_back("Connection", "close");
  } else {
    headers.emplace_back("Keep-Alive", "timeout=" + std::to_string(after.keepAliveTimeout.count()) +
                                           ", max=" + std::to_string(after.maxRequests));
  }
  // Part of the fixed header set of a HEAD answer (GET answers leave it
  // out); clients may compare the two, so neither set varies.
  if (headRequest) headers.emplace_back("Accept-Ranges", "bytes");
  // Must follow the last header added. Being stable, the sort keeps headers of the same name in
  // the order they were added.
  std::stable_sort(headers.begin(), headers.end(), NameBefore);

  std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonPhrase(answer.status) + "\r\n";
  for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
  bytes += "\r\n";
  if (!headRequest) bytes += answer.body;
  return bytes;
}

HttpAnswer WithRetryAfter(HttpAnswer answer, const Refusal& refusal) {
  // Zero means the refusal names no waiting time, and no header is sent.
  if (refusal.retryAfterSeconds > 0) {
    answer.headers.emplace_back("Retry-After", std::to_string(refusal.retryAfterSeconds));
  }
  return answer;
}

HttpAnswer RefusalAnswer(const Refusal& refusal) {
  HttpAnswer answer;
  // The reason stays in the note, which SerializeAnswer does not write; the client sees only the
  // status and the message.
  answer.note.refusal = RefusalReason(refusal);
  answer.status = refusal.status;
  answer.contentType = "text/plain; charset=GBK";
  answer.body = refusal.message;
  return WithRetryAfter(std::move(answer), refusal);
}
