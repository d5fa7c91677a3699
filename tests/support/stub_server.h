// A loopback HTTP server for tests: it listens on 127.0.0.1, keeps the raw
// bytes of every request it receives, and answers each one from a script.
//
//   StubServer stub;                          // a free port; StubServer stub(18086) for a fixed one
//   stub.Answer("/url.php", AnswerBody(BytesOf("http://t.cn/x")));
//   Bytes got = HttpRequest(stub.Address("/url.php"), &method, nullptr, nullptr, &body);
//   EXPECT_EQ(stub.Requests().at(0).body, "url=...");
//
// It runs on threads of the test's own process, natively and under Wine
// (Winsock), and stops when destroyed. Answers go by path (without query);
// AnswerOthers handles every other request, by default a 404. Every answer
// closes its connection. A request is recorded once it has been read whole,
// before it is answered, so it is there when the client's call returns.
// Tests that listen on a fixed port should take a CTest RESOURCE_LOCK named
// after it, so that two of them never run at once; a fixed port that is
// taken is waited for up to 10 seconds (another tree's test run may hold it),
// and Listening() is false when it never comes free.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text.h"

struct StubAnswer {
  int status = 200;
  Bytes body;
  std::string extraHeaderLines;                 // each ending in CR LF
  std::size_t sentBodyBytes = std::string::npos; // fewer: Content-Length still says all, then the line drops
  std::size_t pieceBytes = 0;                   // with pauseMilliseconds: the body in pieces of this size
  int pauseMilliseconds = 0;
  int stallMilliseconds = 0;                    // wait after what was sent, before closing
  bool closeWithoutAnswer = false;
};

StubAnswer AnswerBody(const Bytes& body, int status = 200);
StubAnswer AnswerSlowly(const Bytes& body, std::size_t pieceBytes, int pauseMilliseconds);
StubAnswer AnswerCutOff(const Bytes& body, std::size_t sentBodyBytes);
StubAnswer AnswerStalled(const Bytes& body, std::size_t sentBodyBytes, int stallMilliseconds);
StubAnswer NoAnswer();

struct StubRequest {
  std::string raw;          // every byte received, request line to the end of the body
  std::string requestLine;  // without its CR LF
  std::string target;       // as in the request line; an absolute address when sent to a proxy
  std::string path;         // the target without scheme, host and query
  std::vector<std::string> headerLines;  // without their CR LF, in the order received
  std::string body;
};

class StubServer {
 public:
  explicit StubServer(int port = 0);
  ~StubServer();
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  bool Listening() const { return port_ != 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:" + the port + `path`.
  std::string Address(const std::string& path) const;

  void Answer(const std::string& path, const StubAnswer& answer);
  void AnswerOthers(std::function<StubAnswer(const StubRequest&)> answer);
  std::vector<StubRequest> Requests() const;

 private:
  void AcceptConnections();
  void Serve(std::intptr_t connection);
  StubAnswer AnswerFor(const StubRequest& request) const;

  std::intptr_t listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, StubAnswer> answers_;
  std::function<StubAnswer(const StubRequest&)> others_;
  std::vector<StubRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};
