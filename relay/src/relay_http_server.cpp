#include "relay_http_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "worker_pool.h"

namespace {

constexpr int ListenBacklog = 1024;
// How often an idle connection looks whether the server is stopping.
constexpr int StopCheckMilliseconds = 100;

thread_local ConnectionStream* currentStream = nullptr;

// Closes after a short drain of what the client still sends. Closing a
// socket with unread bytes makes the kernel send a reset, which can destroy
// the answer before the client reads it: a 415 for a body never read, or a
// 408 for a client still trickling. Clients that close when told take no
// time here; others get half a second and 64 KiB at most.
void LingeringClose(socket_t sock) {
  constexpr int LingerMilliseconds = 500;
  constexpr size_t MaxDrainBytes = 64 * 1024;
  ::shutdown(sock, SHUT_WR);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(LingerMilliseconds);
  char discard[4096];
  size_t drained = 0;
  while (drained < MaxDrainBytes) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count();
    pollfd entry{sock, POLLIN, 0};
    if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::recv(sock, discard, sizeof discard, 0);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
  ::close(sock);
}

// Only SO_REUSEADDR: restarts must not wait for TIME_WAIT, but a second
// relay must fail to bind a port that one already holds (SO_REUSEPORT
// would let both in and split the traffic between them).
void ReuseAddressOnly(socket_t sock) {
  const int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// httplib reports a failed bind without errno; the same bind again tells.
int ProbeBindError(const ListenAddress& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0) {
    return EADDRNOTAVAIL;
  }
  int error = EADDRNOTAVAIL;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    const int sock = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (sock < 0) continue;
    ReuseAddressOnly(sock);
    error = ::bind(sock, entry->ai_addr, entry->ai_addrlen) == 0 ? 0 : errno;
    ::close(sock);
    if (error != 0) break;
  }
  freeaddrinfo(found);
  return error != 0 ? error : EADDRINUSE;
}

}  // namespace

RelayHttpServer::RelayHttpServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [this] {
    pool_ = new WorkerPool(limits_.threads);
    return pool_;
  };
  set_socket_options(ReuseAddressOnly);
  // Only for the Keep-Alive header httplib writes; the loop below enforces.
  set_keep_alive_max_count(limits_.maxRequestsPerConnection);
  set_keep_alive_timeout(limits_.keepAliveTimeout.count());
}

int RelayHttpServer::Bind(const ListenAddress& address, int& boundPort) {
  boundPort = address.port;
  if (address.port == 0) {
    boundPort = bind_to_any_port(address.host);
    if (boundPort < 0) return ProbeBindError(address);
  } else if (!bind_to_port(address.host, address.port)) {
    return ProbeBindError(address);
  }
  // httplib listens with a backlog of 5: under a burst of connections the
  // kernel would drop SYNs and clients would stall for a second each.
  ::listen(svr_sock_, ListenBacklog);
  return 0;
}

ConnectionStream* RelayHttpServer::CurrentStream() { return currentStream; }

bool RelayHttpServer::WaitForRequest(const ConnectionStream& stream) {
  if (stream.HasBufferedBytes()) return true;
  auto idleLeft = std::chrono::duration_cast<std::chrono::milliseconds>(limits_.keepAliveTimeout).count();
  while (idleLeft > 0 && svr_sock_ != INVALID_SOCKET) {
    pollfd entry{stream.socket(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, StopCheckMilliseconds);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    idleLeft -= StopCheckMilliseconds;
  }
  return false;
}

bool RelayHttpServer::process_and_close_socket(socket_t sock) {
  // httplib writes the status line and headers apart from the body; with
  // Nagle's algorithm the body would wait for the client's delayed ACK,
  // some 40 ms per answer on a kept-alive connection.
  const int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  ConnectionStream stream(sock, limits_.requestTimeout, limits_.maxHeaderBytes);
  currentStream = &stream;
  bool ok = false;
  for (size_t served = 0; served < limits_.maxRequestsPerConnection; ++served) {
    if (!WaitForRequest(stream)) break;
    stream.BeginRequest();
    // With connections queued for a worker, this one ends after its answer
    // rather than sit on a worker while its client thinks.
    const bool lastOne = served + 1 == limits_.maxRequestsPerConnection || (pool_ != nullptr && pool_->Waiting() > 0);
    bool closedByClient = false;
    ok = process_request(stream, lastOne, closedByClient, nullptr);
    if (!ok || closedByClient || lastOne || stream.ClosingAfterAnswer()) break;
  }
  currentStream = nullptr;
  LingeringClose(sock);
  return ok;
}
