#include "stub_server.h"

#include <algorithm>
// <chrono> itself is left out: its "\u00b5s" literal has no GBK form, and
// <thread> brings the clocks and durations used here.
#include <cstdlib>
#include <cstring>

#include "bytes.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
namespace {
void CloseSocket(Socket s) { closesocket(s); }
constexpr int NoSignal = 0;
struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
namespace {
void CloseSocket(Socket s) { close(s); }
constexpr int NoSignal = MSG_NOSIGNAL;
struct Winsock {};
}  // namespace
#endif

namespace {

constexpr int PollMilliseconds = 20;

Socket AsSocket(std::intptr_t s) { return static_cast<Socket>(s); }

// Waits until `s` can be read, in short slices so that a stopping server is
// never held up by a quiet client.
bool WaitReadable(Socket s, const std::atomic<bool>& stopping) {
  while (!stopping) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait{0, PollMilliseconds * 1000};
    const int ready = select(static_cast<int>(s) + 1, &readable, nullptr, nullptr, &wait);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

void Pause(int milliseconds, const std::atomic<bool>& stopping) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stopping && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, PollMilliseconds)));
  }
}

bool SendAll(Socket s, const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 16)), NoSignal);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return Lower(a) == Lower(b); });
}

// Request line and header lines of `head` (up to the blank line).
void ParseHead(const std::string& head, StubRequest& request) {
  std::size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(start, end - start);
    start = end + 2;
    if (line.empty()) break;
    if (first) request.requestLine = line;
    else request.headerLines.push_back(line);
    first = false;
  }
  const std::size_t verbEnd = request.requestLine.find(' ');
  const std::size_t targetEnd = request.requestLine.find(' ', verbEnd + 1);
  if (verbEnd != std::string::npos) request.target = request.requestLine.substr(verbEnd + 1, targetEnd - verbEnd - 1);
  std::string path = request.target;
  if (StartsWithIgnoringCase(path, "http://")) {
    const std::size_t slash = path.find('/', 7);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  request.path = path.substr(0, path.find('?'));
}

std::size_t ContentLength(const StubRequest& request) {
  for (const std::string& line : request.headerLines) {
    if (StartsWithIgnoringCase(line, "Content-Length:")) return std::strtoul(line.c_str() + 15, nullptr, 10);
  }
  return 0;
}

// Reads one request: the head to its blank line, then as many body bytes as
// its Content-Length says. What a client that hangs up early sent is kept.
StubRequest ReadRequest(Socket s, const std::atomic<bool>& stopping) {
  StubRequest request;
  std::string& raw = request.raw;
  std::size_t headEnd = std::string::npos;
  std::size_t wanted = std::string::npos;
  char buffer[65536];
  while (wanted == std::string::npos || raw.size() < wanted) {
    if (!WaitReadable(s, stopping)) break;
    const int got = recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(got));
    if (headEnd == std::string::npos && (headEnd = raw.find("\r\n\r\n")) != std::string::npos) {
      ParseHead(raw.substr(0, headEnd + 2), request);
      wanted = headEnd + 4 + ContentLength(request);
    }
  }
  if (headEnd == std::string::npos) ParseHead(raw, request);
  else request.body = raw.substr(headEnd + 4);
  return request;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

void SendAnswer(Socket s, const StubAnswer& answer, const std::atomic<bool>& stopping) {
  const std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                           "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                           "\r\nConnection: close\r\n" + answer.extraHeaderLines + "\r\n";
  if (!SendAll(s, head.data(), head.size())) return;
  const char* body = reinterpret_cast<const char*>(answer.body.data());
  const std::size_t sent = std::min(answer.sentBodyBytes, answer.body.size());
  const std::size_t piece = answer.pieceBytes ? answer.pieceBytes : std::max<std::size_t>(sent, 1);
  for (std::size_t at = 0; at < sent && !stopping; at += piece) {
    if (at > 0) Pause(answer.pauseMilliseconds, stopping);
    if (!SendAll(s, body + at, std::min(piece, sent - at))) return;
  }
  Pause(answer.stallMilliseconds, stopping);
}

}  // namespace

StubAnswer AnswerBody(const Bytes& body, int status) {
  StubAnswer answer;
  answer.status = status;
  answer.body = body;
  return answer;
}

StubAnswer AnswerSlowly(const Bytes& body, std::size_t pieceBytes, int pauseMilliseconds) {
  StubAnswer answer = AnswerBody(body);
  answer.pieceBytes = pieceBytes;
  answer.pauseMilliseconds = pauseMilliseconds;
  return answer;
}

StubAnswer AnswerCutOff(const Bytes& body, std::size_t sentBodyBytes) {
  StubAnswer answer = AnswerBody(body);
  answer.sentBodyBytes = sentBodyBytes;
  return answer;
}

StubAnswer AnswerStalled(const Bytes& body, std::size_t sentBodyBytes, int stallMilliseconds) {
  StubAnswer answer = AnswerCutOff(body, sentBodyBytes);
  answer.stallMilliseconds = stallMilliseconds;
  return answer;
}

StubAnswer NoAnswer() {
  StubAnswer answer;
  answer.closeWithoutAnswer = true;
  return answer;
}

namespace {

// A listening socket on 127.0.0.1:`port`, or none.
Socket Listen(int port, int& boundPort) {
  Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The server closes first, so its side of every connection lingers in
  // TIME_WAIT; the next test on a fixed port must still be able to bind it.
  const int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  socklen_t length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    CloseSocket(s);
    return static_cast<Socket>(-1);
  }
  boundPort = ntohs(address.sin_port);
  return s;
}

constexpr int FixedPortWaitMilliseconds = 10000;

}  // namespace

StubServer::StubServer(int port) {
  [[maybe_unused]] static Winsock winsock;  // Winsock wants starting once per process
  Socket s = Listen(port, port_);
  // A fixed port may be held for a moment by a test of another build tree
  // on the same machine; wait for it rather than fail at once.
  const std::atomic<bool> never{false};
  for (int waited = 0; s == static_cast<Socket>(-1) && port != 0 && waited < FixedPortWaitMilliseconds;
       waited += 50) {
    Pause(50, never);
    s = Listen(port, port_);
  }
  if (s == static_cast<Socket>(-1)) return;
  listener_ = static_cast<std::intptr_t>(s);
  others_ = [](const StubRequest&) { return AnswerBody(BytesOf("no answer scripted for this path"), 404); };
  acceptor_ = std::thread([this] { AcceptConnections(); });
}

StubServer::~StubServer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
  if (listener_ != -1) CloseSocket(AsSocket(listener_));
}

std::string StubServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void StubServer::Answer(const std::string& path, const StubAnswer& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = answer;
}

void StubServer::AnswerOthers(std::function<StubAnswer(const StubRequest&)> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  others_ = std::move(answer);
}

std::vector<StubRequest> StubServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

StubAnswer StubServer::AnswerFor(const StubRequest& request) const {
  std::function<StubAnswer(const StubRequest&)> others;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = answers_.find(request.path);
    if (found != answers_.end()) return found->second;
    others = others_;
  }
  return others(request);
}

void StubServer::AcceptConnections() {
  const Socket listener = AsSocket(listener_);
  while (WaitReadable(listener, stopping_)) {
    const Socket connection = accept(listener, nullptr, nullptr);
    if (connection == static_cast<Socket>(-1)) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, connection] { Serve(static_cast<std::intptr_t>(connection)); });
  }
}

void StubServer::Serve(std::intptr_t connection) {
  const Socket s = AsSocket(connection);
  StubRequest request = ReadRequest(s, stopping_);
  if (!request.raw.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    const StubAnswer answer = AnswerFor(request);
    if (!answer.closeWithoutAnswer) SendAnswer(s, answer, stopping_);
  }
  CloseSocket(s);
}
