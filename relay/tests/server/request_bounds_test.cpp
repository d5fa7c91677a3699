// What one hostile client can make the real binary hold and decide: every
// part of a request is bounded while it arrives, a trailer chooses nothing,
// a valid request gets the same answer wherever its bytes were split, and
// the per-client tables stay small under a flood of made-up clients.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "core/gbk_messages.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr size_t MiB = 1024 * 1024;

// The sanitizers keep freed memory out of use for a while, which a
// process's size would show as growth of its own; the bounds tested here
// are about what the relay holds.
const bool smallQuarantine = [] {
  std::string options = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  if (!options.empty()) options += ':';
  setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=1").c_str(), 1);
  return true;
}();

// The resident size of process `pid`, from /proc.
size_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

const std::string PostHead =
    "POST /url.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
const std::string FormBody = "url=http%3A%2F%2Fexample.com%2Fbounds&type=t.cn";

std::string Hex(size_t n) {
  std::ostringstream out;
  out << std::hex << n;
  return out.str();
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct FloodResult {
  size_t sent = 0;
  size_t peakGrowth = 0;  // over the size before the flood
  std::string received;
};

// Sends `head`, then `piece` over and over until the relay ends the
// connection or `limit` bytes have gone, reading what it answers meanwhile
// and sampling its size every MiB.
FloodResult Flood(const RelayProcess& relay, const std::string& head, const std::string& piece, size_t limit) {
  FloodResult result;
  const size_t before = ResidentBytes(relay.pid());
  const int fd = Connect(relay.port());
  if (fd < 0) return result;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::string block = head;
  while (block.size() < 64 * 1024) block += piece;
  size_t offset = 0;  // into block, for a partial send
  size_t nextSample = 0;
  bool open = true;
  const auto giveUp = Clock::now() + 60s;
  while (open && Clock::now() < giveUp) {
    pollfd wanted{fd, static_cast<short>(POLLIN | (result.sent < limit ? POLLOUT : 0)), 0};
    if (poll(&wanted, 1, 100) < 0) break;
    if (wanted.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got > 0) result.received.append(buffer, static_cast<size_t>(got));
      if (got == 0 || (got < 0 && errno != EAGAIN)) open = false;
    }
    if (open && result.sent < limit && (wanted.revents & POLLOUT)) {
      const ssize_t put = send(fd, block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
      if (put < 0 && errno != EAGAIN) open = false;
      if (put > 0) {
        result.sent += static_cast<size_t>(put);
        offset += static_cast<size_t>(put);
        if (offset == block.size()) {
          // From here on, only the endless part.
          block = piece;
          while (block.size() < 64 * 1024) block += piece;
          offset = 0;
        }
      }
    }
    if (result.sent >= nextSample) {
      nextSample = result.sent + MiB;
      const size_t now = ResidentBytes(relay.pid());
      if (now > before) result.peakGrowth = std::max(result.peakGrowth, now - before);
    }
    // Everything sent and nothing closed: the answer is what is left.
    if (result.sent >= limit && !ParseAnswers(result.received).empty()) break;
  }
  const size_t after = ResidentBytes(relay.pid());
  if (after > before) result.peakGrowth = std::max(result.peakGrowth, after - before);
  close(fd);
  return result;
}

TEST(RequestBounds, EndlessPartsOfAChunkedBodyAreRefusedEarlyAndCostNoMemory) {
  TempDirectory directory;
  // Deadlines far away: the relay must refuse on the bytes, not the clock.
  const auto relay = LaunchRelay(directory.File("links.db"), {"--request-timeout", "60"});
  const std::string chunkedHead = PostHead + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string lastChunk = chunkedHead + Hex(FormBody.size()) + "\r\n" + FormBody + "\r\n0\r\n";
  const struct {
    const char* what;
    std::string head;
    std::string endless;
    int status;
    const char* message;
  } floods[] = {
      {"a chunk-size line that never ends", chunkedHead + "1;", "aaaaaaaa", 400, message::BadRequest},
      {"chunk lines ended by a bare LF", chunkedHead, "1\na\n", 400, message::BadRequest},
      {"a trailer line that never ends", lastChunk + "X-Trailer: ", "aaaaaaaa", 431, message::HeaderTooLarge},
      {"a million trailer fields", lastChunk, "a:b\r\n", 431, message::HeaderTooLarge},
  };
  // Warm up the relay's own allocations (threads, store, first answer).
  ASSERT_EQ(RawExchange(relay->port(), FormPostRequest(FormBody)).status, 200);
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.what);
    const FloodResult result = Flood(*relay, flood.head, flood.endless, 64 * MiB);
    std::cout << flood.what << ": " << result.sent / 1024 << " KiB sent, the relay grew by at most "
              << result.peakGrowth / 1024 << " KiB\n";
    const auto answers = ParseAnswers(result.received);
    ASSERT_FALSE(answers.empty()) << "no answer; " << result.sent << " bytes sent";
    EXPECT_EQ(RefusalMismatch(answers[0], flood.status, flood.message), "");
    // Refused within the bytes it lets a client send after an answer.
    EXPECT_LT(result.sent, 8 * MiB);
    EXPECT_LT(result.peakGrowth, 8 * MiB);
  }
  // Still serving.
  EXPECT_EQ(RawExchange(relay->port(), GetRequest("/healthz")).status, 200);
}

TEST(RequestBounds, ATrailerChoosesNotTheClient) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--trusted-proxy", "127.0.0.1", "--rate-limit", "1", "--rate-burst", "1"});
  std::vector<int> statuses;
  for (int i = 0; i < 6; ++i) {
    const std::string body = "url=http%3A%2F%2Fexample.com%2Ftrailer" + std::to_string(i) + "&type=t.cn";
    const std::string request = PostHead + "X-Forwarded-For: 198.51.100.7\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                Hex(body.size()) + "\r\n" + body + "\r\n0\r\nX-Forwarded-For: 203.0.113." +
                                std::to_string(i + 1) + "\r\nConnection: keep-alive\r\n\r\n";
    statuses.push_back(RawExchange(relay->port(), request).status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 429, 429, 429, 429, 429}));
}

// The bytes of the relay's side of the connection from `clientPort` that
// the relay has not read yet, from /proc/net/tcp; -1 while there is none.
long UnreadByRelay(int relayPort, int clientPort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    const int localPort = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
    const int remotePort = std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16);
    if (localPort == relayPort && remotePort == clientPort) {
      return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return -1;
}

int LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// The answer to `request` sent in two writes split at `split`, the relay
// having read the first before the second is sent.
RawAnswer SplitExchange(int port, const std::string& request, size_t split) {
  const int fd = Connect(port);
  if (fd < 0) return {};
  const int clientPort = LocalPort(fd);
  SendAll(fd, std::string_view(request).substr(0, split));
  WaitUntil([&] { return UnreadByRelay(port, clientPort) == 0; }, 5s, 1ms);
  SendAll(fd, std::string_view(request).substr(split));
  std::string received;
  timeval wait{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  while (ParseAnswers(received).empty()) {
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  const auto answers = ParseAnswers(received);
  return answers.empty() ? RawAnswer{} : answers[0];
}

TEST(RequestBounds, EverySplitPointOfAValidRequestGetsTheSameAnswer) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"), {"--sync", "normal"});
  const std::string chunked = PostHead + "Transfer-Encoding: chunked\r\n\r\n" + Hex(20) + ";a=b\r\n" +
                              FormBody.substr(0, 20) + "\r\n" + Hex(FormBody.size() - 20) + "\r\n" +
                              FormBody.substr(20) + "\r\n0\r\nX-Checksum: 1\r\n\r\n";
  const struct {
    const char* what;
    std::string request;
  } requests[] = {
      {"a GET of /healthz", "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n"},
      {"a form post", FormPostRequest(FormBody)},
      {"a chunked form post with an extension and a trailer", chunked},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(r.what);
    const RawAnswer whole = RawExchange(relay->port(), r.request);
    ASSERT_EQ(whole.status, 200) << whole.body;
    // /healthz shows how many connections are open: its first line is the answer.
    const std::string expected = whole.body.substr(0, whole.body.find('\n'));
    for (size_t split = 1; split < r.request.size(); ++split) {
      const RawAnswer answer = SplitExchange(relay->port(), r.request, split);
      EXPECT_EQ(answer.status, 200) << "split at byte " << split << ": " << answer.body;
      EXPECT_EQ(answer.body.substr(0, answer.body.find('\n')), expected) << "split at byte " << split;
    }
  }
}

// Sends `count` requests for a link's page, which counts against the
// client's rate, each from a client named by an unreadable X-Forwarded-For
// entry of 8 KB: made-up clients `first`, `first` + 1, ..., or, when
// `distinct` is false, one client over and over.
void ComeFromMadeUpClients(int port, int first, int count, bool distinct = true) {
  // Fewer a connection than the relay serves on one.
  constexpr int PerConnection = 500;
  for (int start = first; start < first + count; start += PerConnection) {
    const int fd = Connect(port);
    ASSERT_GE(fd, 0);
    for (int i = start; i < std::min(start + PerConnection, first + count); ++i) {
      const std::string request = "GET /Abc1234+ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: " +
                                  (distinct ? std::to_string(i) : "one") + std::string(8000, 'z') + "\r\n\r\n";
      ASSERT_TRUE(SendAll(fd, request));
      // One at a time: what the relay holds is the tables, not a queue.
      std::string received;
      while (ParseAnswers(received).empty()) {
        char buffer[65536];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(got, 0) << "request " << i;
        received.append(buffer, static_cast<size_t>(got));
      }
      EXPECT_EQ(ParseAnswers(received)[0].status, 404);
    }
    close(fd);
  }
}

// How much the relay `pid` grows while `work` runs.
size_t GrowthOf(pid_t pid, const std::function<void()>& work) {
  const size_t before = ResidentBytes(pid);
  work();
  const size_t after = ResidentBytes(pid);
  return after > before ? after - before : 0;
}

TEST(RequestBounds, MadeUpClientsBehindAProxyCostLittleEach) {
  TempDirectory directory;
  // Under AddressSanitizer freed memory waits in a quarantine before it is
  // used again, so the relay's size would grow with every request in
  // whichever phase the quarantine happens to fill; without it, growth is
  // what the relay keeps. The relay is the only child that reads this.
  setenv("ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0", 1);
  // A rate that one client never reaches here: every request is counted
  // and answered alike.
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--trusted-proxy", "127.0.0.1", "--rate-limit", "100000", "--rate-burst", "1000000"});
  unsetenv("ASAN_OPTIONS");
  constexpr int Clients = 4000;
  // The first thousands settle the relay's own pools. Then as many requests
  // from one client show what serving them costs, and as many from new
  // clients what the clients cost on top.
  ComeFromMadeUpClients(relay->port(), 0, Clients);
  const size_t requests = GrowthOf(relay->pid(), [&] { ComeFromMadeUpClients(relay->port(), 0, Clients, false); });
  const size_t clients = GrowthOf(relay->pid(), [&] { ComeFromMadeUpClients(relay->port(), Clients, Clients); });
  std::cout << Clients << " requests from one client: the relay grew by " << requests / 1024 << " KiB; from "
            << Clients << " new clients: by " << clients / 1024 << " KiB\n";
  // Kept whole, their entries alone would take 32 MB.
  EXPECT_LT(clients, requests + 16 * MiB);
}

// A GET of `path` from `client`, as a trusted proxy in front names it.
std::string GetFrom(const std::string& path, const std::string& client) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: " + client + "\r\n\r\n";
}

TEST(RequestBounds, MissesCountAgainstTheRateAndLinksStayUnlimited) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--trusted-proxy", "127.0.0.1", "--rate-limit", "1", "--rate-burst", "3"});
  const std::string minter = "198.51.100.1";
  const std::string guesser = "198.51.100.2";
  const std::string follower = "198.51.100.3";
  const RawAnswer minted = RawExchange(relay->port(), PostHead + "X-Forwarded-For: " + minter +
                                                          "\r\nContent-Length: " + std::to_string(FormBody.size()) +
                                                          "\r\n\r\n" + FormBody);
  ASSERT_EQ(minted.status, 200);
  const std::string path = minted.body.substr(std::string("http://127.0.0.1").size());
  std::vector<int> misses;
  for (int i = 0; i < 6; ++i) misses.push_back(RawExchange(relay->port(), GetFrom("/Nope" + std::to_string(i), guesser)).status);
  // Three misses take the burst; past it the guesser is refused.
  EXPECT_EQ(misses, (std::vector<int>{404, 404, 404, 429, 429, 429}));
  const RawAnswer refused = RawExchange(relay->port(), GetFrom("/Nope9", guesser));
  EXPECT_EQ(RefusalMismatch(refused, 429, message::RateLimited), "");
  EXPECT_TRUE(HeaderValue(refused, "Retry-After").has_value());
  // Following a link that is there costs nothing, however often.
  for (int i = 0; i < 10; ++i) {
    const RawAnswer redirect = RawExchange(relay->port(), GetFrom(path, follower));
    EXPECT_EQ(redirect.status, 301) << i;
    EXPECT_EQ(HeaderValue(redirect, "Location"), "http://example.com/bounds");
  }
  EXPECT_EQ(RawExchange(relay->port(), GetFrom("/Nope10", follower)).status, 404) << "its burst is untouched";
}

}  // namespace
