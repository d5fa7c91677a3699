/*
 * Sends raw request bytes over a loopback TCP socket and splits what comes back into answers.
 * RawConnection owns the socket; its reads poll before each recv, so a silent peer costs a bounded
 * wait. ReadAnswers hands the accumulated bytes to ParseAnswers until enough complete answers are
 * there, and RawExchange wraps that for one request. HeaderLines and HeaderValue work afterwards
 * on the stored header block.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "header_lookup.h"

std::string FormPostRequest(const std::string& body, const std::string& target, const std::string& contentType) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string GetRequest(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to the relay");
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

bool RawConnection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may accept just part of the bytes, so the loop continues from the offset reached.
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where SIGPIPE would
    // end the test program.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool RawConnection::AnswerArrives(std::chrono::milliseconds wait) {
  pollfd entry{fd_, POLLIN, 0};
  // poll also reports a closed or failed connection as an event, so true means that recv will not
  // block, not that bytes are there.
  return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

std::string RawConnection::ReadAll(std::chrono::milliseconds wait) {
  std::string received;
  char buffer[4096];
  // The wait starts anew for each chunk, so it limits the silence between chunks and not the total
  // time.
  while (AnswerArrives(wait)) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  return received;
}

std::vector<RawAnswer> RawConnection::ReadAnswers(size_t count, std::chrono::milliseconds wait) {
  std::string received;
  std::vector<RawAnswer> answers;
  char buffer[4096];
  while (answers.size() < count && AnswerArrives(wait)) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
    // Parses from the start each time, because a chunk may end in the middle of an answer. One
    // chunk can also complete several answers, so the result may hold more than `count`.
    answers = ParseAnswers(received);
  }
  return answers;
}

std::vector<RawAnswer> ParseAnswers(const std::string& bytes) {
  std::vector<RawAnswer> answers;
  size_t at = 0;
  // `at` never exceeds the size, as the body check below ensures, so compare cannot throw. At the
  // very end it compares an empty rest and the loop stops.
  while (bytes.compare(at, 9, "HTTP/1.1 ") == 0) {
    const size_t headerEnd = bytes.find("\r\n\r\n", at);
    if (headerEnd == std::string::npos) break;
    RawAnswer answer;
    answer.status = std::stoi(bytes.substr(at + 9, 3));
    const size_t firstLineEnd = bytes.find("\r\n", at);
    // With no header lines, as in "HTTP/1.1 200 OK\r\n\r\n", both positions are equal. The guard
    // keeps the unsigned length from wrapping below zero.
    if (headerEnd > firstLineEnd) answer.headers = bytes.substr(firstLineEnd + 2, headerEnd - firstLineEnd - 2);
    size_t length = 0;
    const size_t lengthAt = answer.headers.find("Content-Length: ");
    // 16 is the length of "Content-Length: "; stoul stops at the line's end. The search is
    // case-sensitive, and an answer without this header is taken to have an empty body.
    if (lengthAt != std::string::npos) length = std::stoul(answer.headers.substr(lengthAt + 16));
    // An answer whose body is still incomplete is left out, and parsing stops there.
    if (headerEnd + 4 + length > bytes.size()) break;
    answer.body = bytes.substr(headerEnd + 4, length);
    answers.push_back(answer);
    at = headerEnd + 4 + length;
  }
  return answers;
}

RawAnswer RawExchange(int port, const std::string& request) {
  RawConnection connection(port);
  connection.Send(request);
  const auto answers = connection.ReadAnswers(1);
  return answers.empty() ? RawAnswer{} : answers.front();
}

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> HeaderLines(const RawAnswer& answer) {
  std::vector<std::pair<std::string, std::string>> lines;
  size_t at = 0;
  while (at < answer.headers.size()) {
    size_t end = answer.headers.find("\r\n", at);
    // The last line has no line break, since the block was cut before it. `at` then moves past the
    // size, which ends the loop.
    if (end == std::string::npos) end = answer.headers.size();
    const std::string line = answer.headers.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      // Drops the spaces after the colon, so "X-A:  b" gives "x-a" and "b". A header with nothing
      // after the colon gives an empty value, and a line without a colon is left out.
      const size_t value = line.find_first_not_of(' ', colon + 1);
      lines.emplace_back(Lower(line.substr(0, colon)), value == std::string::npos ? "" : line.substr(value));
    }
    at = end + 2;
  }
  return lines;
}

std::optional<std::string> HeaderValue(const RawAnswer& answer, const std::string& name) {
  return FindHeader(HeaderLines(answer), name);
}
