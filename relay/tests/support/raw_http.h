// Hand-written HTTP bytes to a local port, for requests that no well-behaved
// client library would send (slow, oversized, malformed, pipelined).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A form post of `body` to `target`, its Content-Length right.
std::string FormPostRequest(const std::string& body, const std::string& target = "/url.php",
                            const std::string& contentType = "application/x-www-form-urlencoded");
// A kept-alive GET of `path`.
std::string GetRequest(const std::string& path);

struct RawAnswer {
  int status = 0;       // 0 when no status line arrived
  std::string headers;  // the header block, without the status line
  std::string body;
};

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Whether all of `bytes` could be sent.
  bool Send(const std::string& bytes);
  // Whether the relay has sent something (or closed) within `wait`.
  bool AnswerArrives(std::chrono::milliseconds wait);
  // Everything the relay sends until it closes the connection or `wait`
  // passes without a byte.
  std::string ReadAll(std::chrono::milliseconds wait = std::chrono::milliseconds(5000));
  // The first `count` answers, or fewer if the relay stops sending.
  std::vector<RawAnswer> ReadAnswers(size_t count, std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

 private:
  int fd_ = -1;
};

// The complete answers found in `bytes`, in order (responses with
// Content-Length).
std::vector<RawAnswer> ParseAnswers(const std::string& bytes);

// The header lines of `answer` as (lower-case name, value) pairs.
std::vector<std::pair<std::string, std::string>> HeaderLines(const RawAnswer& answer);
// The value of header `name` (in any case) in `answer`.
std::optional<std::string> HeaderValue(const RawAnswer& answer, const std::string& name);

// One request on a new connection and its (first) answer.
RawAnswer RawExchange(int port, const std::string& request);
