// What a handler made of a request's head: worked out once, as soon as the
// head is complete, and carried with the request to its answer. The server
// keeps it and hands it back to each later hook; of what it means it reads
// only the body limit and the refusal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "http/http_answer.h"

struct RequestMatch {
  enum class Outcome { Handled, NotFound, MethodNotAllowed };
  Outcome outcome = Outcome::NotFound;
  // The handler's own number for the route the path names, also when the
  // route does not take the method.
  int route = 0;
  // What the path names besides its route: a link's code; empty for none.
  // One text, not a list: no route has two, and a redirect answered from
  // the cache stays without an allocation of its own.
  std::string pathArgument;
  // The largest body the route takes with this method.
  size_t bodyLimit = 0;
  // The answer due before any body is read; the connection closes after it.
  std::optional<HttpAnswer> refusal;
  // What the access log and the metrics say of the request, as far as its
  // head tells (the route, the client); the answer adds the rest.
  AnswerNote note;
};
