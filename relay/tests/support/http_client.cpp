/*
 * Writes requests by hand, sends them over one socket and lets Beast parse the answers. Send
 * connects when there is no open socket, and Exchange does the sending and reading. The socket is
 * kept only after a whole answer that allows it; any other end disconnects, so the next Send
 * starts afresh. Bytes read past an answer are kept for the next one on the same connection.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "header_lookup.h"

namespace http = boost::beast::http;

std::string HttpReply::Header(const std::string& name) const { return FindHeader(headers, name).value_or(""); }

HttpClient::HttpClient(int port, std::chrono::milliseconds timeout) : port_(port), timeout_(timeout) {}

HttpClient::~HttpClient() { Disconnect(); }

bool HttpClient::Connect() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && !source_.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Binding before connecting fixes the source address; port 0 leaves the source port to the
    // system.
    if (inet_pton(AF_INET, source_.c_str(), &from.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      Disconnect();
      return false;
    }
  }
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Disconnect();
    return false;
  }
  const int yes = 1;
  // Sends small requests at once instead of holding them back to be joined with later data.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return true;
}

void HttpClient::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Bytes of the old connection must not be parsed as the start of an answer on the new one.
  leftover_.clear();
}

std::optional<HttpReply> HttpClient::Send(const std::string& method, const std::string& path, const std::string& body,
                                          const std::string& contentType) {
  const std::string host = host_.empty() ? "127.0.0.1:" + std::to_string(port_) : host_;
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  request += extraHeaders_;
  if (!contentType.empty()) request += "Content-Type: " + contentType + "\r\n";
  // POST and PUT state a length even for an empty body, so "Content-Length: 0" is sent.
  if (!body.empty() || method == "POST" || method == "PUT") {
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  const bool head = method == "HEAD";
  // Noted before Connect() sets fd_, because only a connection from an earlier request is worth a
  // second try.
  const bool reused = fd_ >= 0;
  if (!reused && !Connect()) return std::nullopt;
  bool receivedAny = false;
  auto reply = Exchange(request, head, receivedAny);
  // A kept-alive connection that the server closed in the meantime.
  if (!reply && reused && !receivedAny) {
    Disconnect();
    if (!Connect()) return std::nullopt;
    reply = Exchange(request, head, receivedAny);
  }
  return reply;
}

std::optional<HttpReply> HttpClient::Exchange(const std::string& request, bool head, bool& receivedAny) {
  // A refusal may come, and the connection close, before the whole
  // request is sent: the answer is read all the same.
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // Ends the sending but not the exchange; the reading below decides the result.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  http::response_parser<http::string_body> parser;
  // Beast's default limit would turn a large answer into an error.
  parser.body_limit(boost::none);
  // An answer to HEAD may state a Content-Length without a body following, and the parser would
  // wait for it.
  parser.skip(head);
  std::string received = std::move(leftover_);
  leftover_.clear();
  char chunk[16384];
  boost::system::error_code error;
  for (;;) {
    if (!received.empty()) {
      const size_t used = parser.put(boost::asio::buffer(received), error);
      received.erase(0, used);
      if (error && error != http::error::need_more) break;
      if (parser.is_done()) break;
      // The parser took a part, such as the header, and may be able to use the rest before more is
      // read.
      if (used > 0 && !error) continue;
    }
    pollfd entry{fd_, POLLIN, 0};
    // The timeout applies to each wait for data, not to the whole answer.
    if (::poll(&entry, 1, static_cast<int>(timeout_.count())) <= 0) break;
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      // A body without a stated length ends with the connection, and this completes it; one cut
      // short of its Content-Length stays incomplete and gives no reply.
      if (parser.got_some()) parser.put_eof(error);
      break;
    }
    receivedAny = true;
    received.append(chunk, static_cast<size_t>(n));
  }
  if (!parser.is_done()) {
    Disconnect();
    return std::nullopt;
  }
  const auto& message = parser.get();
  HttpReply reply;
  reply.status = static_cast<int>(message.result_int());
  for (const auto& field : message) reply.headers.emplace_back(field.name_string(), field.value());
  reply.body = message.body();
  if (!message.keep_alive()) {
    Disconnect();
  } else {
    leftover_ = std::move(received);
  }
  return reply;
}
