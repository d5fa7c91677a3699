// What the relay answers instead of a short link: an HTTP status and the
// one-line GBK message that the program shows in place of the link.
#pragma once

#include <string>
#include <utility>
#include <variant>

struct Refusal {
  int status;
  std::string message;
  int retryAfterSeconds = 0;  // for a Retry-After header; 0: none
  // What the refusals metric counts it as, when its message alone does
  // not say (a host list's own reason); empty: told by the message.
  std::string reason = {};

  bool operator==(const Refusal&) const = default;
};

// A value, or the refusal that stands in its place.
template <class T>
class Checked {
 public:
  Checked(T value) : content_(std::move(value)) {}
  Checked(Refusal refusal) : content_(std::move(refusal)) {}

  bool ok() const { return std::holds_alternative<T>(content_); }
  const T& value() const { return std::get<T>(content_); }
  const Refusal& refusal() const { return std::get<Refusal>(content_); }

 private:
  std::variant<T, Refusal> content_;
};
