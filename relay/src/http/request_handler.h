// What the server asks of whoever gives requests their meaning. The server
// reads, bounds and writes; the handler decides. The server calls the
// const checks and AnswerWithoutWaiting on an I/O thread, so they never wait;
// Answer runs on a worker thread and may wait on the store or an upstream.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "http/http_answer.h"
#include "http/relay_request.h"

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;

  // The refusal due as soon as the head is in, before any body is read.
  virtual std::optional<HttpAnswer> RefuseBeforeBody(std::string_view method, std::string_view target,
                                                     std::string_view contentType) const = 0;
  // The largest body that `method` on `target` takes.
  virtual size_t BodyLimit(std::string_view method, std::string_view target) const = 0;
  // The answer to a body over that limit; it closes the connection.
  virtual HttpAnswer BodyTooLarge(std::string_view method, std::string_view target) const = 0;
  // The answer when it needs neither the store nor an upstream; nothing
  // when the request must go to a worker.
  virtual std::optional<HttpAnswer> AnswerWithoutWaiting(const RelayRequest& request) = 0;
  // The answer to `request`, on a worker thread.
  virtual HttpAnswer Answer(const RelayRequest& request) = 0;
};
