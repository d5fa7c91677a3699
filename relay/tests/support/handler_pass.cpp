/*
 * Runs the handler's steps in a fixed order, where the first step with an answer ends the pass.
 */
#include "handler_pass.h"

HttpAnswer ServeRequest(RequestHandler& handler, const RelayRequest& request) {
  const RequestMatch match = handler.Match(request);
  if (match.refusal) return *match.refusal;
  // A body of exactly bodyLimit bytes still passes.
  if (request.body.size() > match.bodyLimit) return handler.BodyTooLarge(request, match);
  if (auto answer = handler.AnswerWithoutWaiting(request, match)) return std::move(*answer);
  return handler.Answer(request, match);
}

std::optional<HttpAnswer> AnswerAtOnce(RequestHandler& handler, const RelayRequest& request) {
  return handler.AnswerWithoutWaiting(request, handler.Match(request));
}
