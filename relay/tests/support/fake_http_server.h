// A small HTTP server on a free port of 127.0.0.1 for the tests, standing
// in for the services the relay calls: each request, read by Beast, goes
// to the test's handler on a thread of its own; the answer closes the
// connection. A slow service is one with a delay: every answer waits that
// long, or until Release() or the end of the server.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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
  std::string contentType;
  std::string body;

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

  explicit FakeHttpServer(Handler handler, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  // Stops accepting and waits for the requests being answered.
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + `path`.
  std::string Address(const std::string& path) const;
  // How many requests have arrived.
  int Requests() const { return requests_; }

  // Keeps the calling handler waiting for `wait`, cut short by Release()
  // or the end of the server.
  void Delay(std::chrono::milliseconds wait);
  // Ends every wait, those to come too.
  void Release();

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  std::chrono::milliseconds delay_;
  std::mutex releaseMutex_;
  std::condition_variable released_;
  bool releasing_ = false;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};
