// A small HTTP/1.1 client for the tests: one kept-alive connection to a
// port of 127.0.0.1, every wait bounded, answers parsed by Beast.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // The first value of header `name` (any case), "" when there is none.
  std::string Header(const std::string& name) const;
};

class HttpClient {
 public:
  explicit HttpClient(int port, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Connects from `address` of 127.0.0.0/8 (e.g. "127.0.0.2") instead of
  // 127.0.0.1, as another client of this machine would.
  void ConnectFrom(const std::string& address) { source_ = address; }
  // Names `host` in the Host header instead of 127.0.0.1:PORT.
  void SetHost(const std::string& host) { host_ = host; }
  // Sends `line` ("Name: value") with every request.
  void AddHeader(const std::string& line) { extraHeaders_ += line + "\r\n"; }
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One request and its answer, or nothing when none came in time. A
  // connection the server has closed since the last answer is opened anew.
  std::optional<HttpReply> Send(const std::string& method, const std::string& path, const std::string& body = "",
                                const std::string& contentType = "");
  std::optional<HttpReply> Get(const std::string& path) { return Send("GET", path); }
  std::optional<HttpReply> Head(const std::string& path) { return Send("HEAD", path); }
  std::optional<HttpReply> Post(const std::string& path, const std::string& body, const std::string& contentType) {
    return Send("POST", path, body, contentType);
  }
  std::optional<HttpReply> Put(const std::string& path, const std::string& body, const std::string& contentType) {
    return Send("PUT", path, body, contentType);
  }

 private:
  bool Connect();
  void Disconnect();
  // Sends `request` and reads one answer; `receivedAny` tells whether the
  // server sent anything at all.
  std::optional<HttpReply> Exchange(const std::string& request, bool head, bool& receivedAny);

  int port_;
  std::chrono::milliseconds timeout_;
  std::string source_;        // empty: the system's choice
  std::string host_;          // empty: 127.0.0.1:PORT
  std::string extraHeaders_;  // CR LF after each
  int fd_ = -1;
  std::string leftover_;  // bytes received past the last answer
};
