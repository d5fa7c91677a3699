// A small HTTP server on a free port of 127.0.0.1 for the tests, standing
// in for the services the relay calls: each request, read by Beast, goes
// to the test's handler on a thread of its own; the answer closes the
// connection.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeRequest {
  std::string method;
  std::string path;  // without the query
  std::map<std::string, std::string, std::less<>> query;  // decoded as a form

  // The value of query parameter `name`, "" when there is none.
  std::string Param(const std::string& name) const;
};

struct FakeReply {
  FakeReply(int replyStatus, std::string replyType, std::string replyBody)
      : status(replyStatus), contentType(std::move(replyType)), body(std::move(replyBody)) {}

  int status;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // more, e.g. Location
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  explicit FakeHttpServer(Handler handler);
  // Stops accepting and waits for the requests being answered.
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + `path`.
  std::string Address(const std::string& path) const;
  // How many requests have arrived.
  int Requests() const { return requests_; }

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};
