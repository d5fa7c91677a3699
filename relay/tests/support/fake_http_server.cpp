/*
 * Answers one request per connection with whatever the test's handler returns. An accepting thread
 * polls the listening socket and starts a thread for each connection, which reads the request,
 * calls the handler, waits out the delay and sends the reply. Handlers may run at the same time,
 * so state they share needs its own locking. The end of the server releases the waits first and
 * then joins the threads.
 */
#include "fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <stdexcept>

#include "core/form_decoding.h"
#include "free_port.h"

namespace http = boost::beast::http;

namespace {

// Bounds how long the accepting thread takes to notice stopping_.
constexpr int PollMilliseconds = 50;
// Counted anew for each chunk, so it limits the silence between chunks, not the whole request.
constexpr int ReadMilliseconds = 5000;

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // With MSG_NOSIGNAL a client that has gone away gives an error here instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

std::string FakeRequest::Param(const std::string& name) const {
  const auto found = query.find(name);
  return found == query.end() ? "" : found->second;
}

FakeHttpServer::FakeHttpServer(Handler handler, std::chrono::milliseconds delay)
    : handler_(std::move(handler)), delay_(delay) {
  listenFd_ = ListenOnLoopback(128, port_);
  if (listenFd_ < 0) throw std::runtime_error("cannot start the fake HTTP server");
  // Started last, since the loop uses listenFd_ at once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FakeHttpServer::~FakeHttpServer() {
  stopping_ = true;
  // Without this, joining a connection would last as long as its delay.
  Release();
  // Once the accepting thread has ended, nothing adds to connections_ any more and the joins below
  // cover every thread.
  acceptor_.join();
  ::close(listenFd_);
  std::lock_guard lock(mutex_);
  for (std::thread& connection : connections_) connection.join();
}

void FakeHttpServer::Delay(std::chrono::milliseconds wait) {
  std::unique_lock lock(releaseMutex_);
  // The condition also ends a wait that begins after Release(), and ignores spurious wakeups.
  released_.wait_for(lock, wait, [this] { return releasing_; });
}

void FakeHttpServer::Release() {
  {
    // Set under the mutex, so that a waiter between its check and its sleep cannot miss the
    // notification.
    std::lock_guard lock(releaseMutex_);
    releasing_ = true;
  }
  released_.notify_all();
}

std::string FakeHttpServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeHttpServer::AcceptLoop() {
  while (!stopping_) {
    pollfd entry{listenFd_, POLLIN, 0};
    // A timeout and an error both lead back to the check of stopping_.
    if (::poll(&entry, 1, PollMilliseconds) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

// Reads one request; false when none came whole.
static bool ReadRequest(int fd, http::request_parser<http::string_body>& parser) {
  std::string received;
  char chunk[4096];
  while (!parser.is_done()) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, ReadMilliseconds) <= 0) return false;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    received.append(chunk, static_cast<size_t>(n));
    boost::system::error_code error;
    // The parser may stop after the header, so the rest is offered again until it is done or wants
    // more.
    while (!received.empty() && !parser.is_done()) {
      const size_t used = parser.put(boost::asio::buffer(received), error);
      received.erase(0, used);
      // Unused bytes, such as half a header line, stay in received and are joined by the next
      // chunk.
      if (error == http::error::need_more || used == 0) break;
      if (error) return false;
    }
  }
  return true;
}

static std::string Serialize(const FakeReply& reply) {
  std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " Fake\r\nConnection: close\r\n";
  if (!reply.body.empty()) bytes += "Content-Type: " + reply.contentType + "\r\n";
  for (const auto& [name, value] : reply.headers) bytes += name + ": " + value + "\r\n";
  return bytes + "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
}

void FakeHttpServer::Serve(int fd) {
  http::request_parser<http::string_body> parser;
  if (ReadRequest(fd, parser)) {
    // Counted before the handler and the delay, so a test can see a request that is still held
    // back.
    ++requests_;
    const auto& message = parser.get();
    FakeRequest request;
    request.method = std::string(message.method_string());
    const std::string target(message.target());
    const size_t question = target.find('?');
    // For "/a?x=1" question is 2, the path "/a" and the form "x=1"; without a '?' npos takes the
    // whole target.
    request.path = target.substr(0, question);
    request.contentType = std::string(message[http::field::content_type]);
    request.body = message.body();
    if (question != std::string::npos) {
      if (auto fields = ParseForm(std::string_view(target).substr(question + 1))) request.query = std::move(*fields);
    }
    FakeReply reply = handler_(request);
    // The handler has already run when this wait begins.
    if (delay_.count() > 0) Delay(delay_);
    SendAll(fd, Serialize(reply));
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}
