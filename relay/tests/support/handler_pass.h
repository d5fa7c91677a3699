// A request taken through a RequestHandler in the order the server takes
// it, without sockets: matched once, as its head is in; refused there, or
// for a body over the match's limit; else answered without waiting or,
// when that gives nothing, as a worker answers it.
#pragma once

#include <optional>

#include "http/http_answer.h"
#include "http/relay_request.h"
#include "http/request_handler.h"

HttpAnswer ServeRequest(RequestHandler& handler, const RelayRequest& request);

// The answer the I/O thread gives at once, once the request is read;
// nothing when it would go to a worker.
std::optional<HttpAnswer> AnswerAtOnce(RequestHandler& handler, const RelayRequest& request);
