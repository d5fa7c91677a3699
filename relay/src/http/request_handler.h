// What the server asks of whoever gives requests their meaning. The server
// reads, bounds and writes; the handler decides. Match is asked once, as
// soon as a request's head is complete, and its result comes back to every
// later hook: nothing works out the route again. The server calls Match,
// BodyTooLarge and AnswerWithoutWaiting on an I/O thread, so they never
// wait; Answer runs on a worker thread and may wait on the store or an
// upstream.
#pragma once

#include <functional>
#include <optional>

#include "http/http_answer.h"
#include "http/relay_request.h"
#include "http/request_match.h"

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;

  // The route of `head` (a request without its body), the body it takes,
  // and the refusal due before any body is read.
  virtual RequestMatch Match(const RelayRequest& head) const = 0;
  // The answer to a body over the match's limit; it closes the connection.
  virtual HttpAnswer BodyTooLarge(const RelayRequest& head, const RequestMatch& match) const = 0;
  // The answer when it needs neither the store nor an upstream; nothing
  // when the request must go to a worker.
  virtual std::optional<HttpAnswer> AnswerWithoutWaiting(const RelayRequest& request, const RequestMatch& match) = 0;
  // The answer to a request that AnswerWithoutWaiting left unanswered, on
  // a worker thread: it goes on from where that stopped.
  virtual HttpAnswer Answer(const RelayRequest& request, const RequestMatch& match) = 0;
  // Answer told to `reply` (exactly once, from any thread): a handler
  // whose answer waits on a commit hands the work over and returns, so
  // that the worker thread is free while it waits. `request` and `match`
  // must live until `reply` is told. Here it is Answer, told at once.
  using Reply = std::function<void(HttpAnswer answer)>;
  virtual void AnswerLater(const RelayRequest& request, const RequestMatch& match, Reply reply) {
    reply(Answer(request, match));
  }
};
