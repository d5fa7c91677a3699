// cpp-httplib's server with the connection handling the relay needs: a
// bounded worker pool that is fair under load, a deadline per request, a
// cap on header size, a real listen backlog, and bind errors that say why.
#pragma once

#include <httplib.h>

#include <chrono>

#include "connection_stream.h"
#include "listen_address.h"

struct ConnectionLimits {
  size_t threads = 64;
  std::chrono::seconds requestTimeout{10};
  std::chrono::seconds keepAliveTimeout{5};
  size_t maxHeaderBytes = 16 * 1024;
  size_t maxRequestsPerConnection = 1000;
};

class WorkerPool;

class RelayHttpServer : public httplib::Server {
 public:
  explicit RelayHttpServer(ConnectionLimits limits);

  // Binds and starts listening on `address` (port 0: any free port). On
  // success answers 0 and the port in `boundPort`; otherwise the errno of
  // the failed bind (EACCES, EADDRINUSE, ...).
  int Bind(const ListenAddress& address, int& boundPort);

  // The stream of the request that the calling worker thread is serving,
  // or null outside one; lets the error handler tell why a request failed.
  static ConnectionStream* CurrentStream();

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Whether the next request of a kept-alive connection has begun to
  // arrive before the idle time-out, and the server is not stopping.
  bool WaitForRequest(const ConnectionStream& stream);

  ConnectionLimits limits_;
  WorkerPool* pool_ = nullptr;  // owned by httplib while it listens
};
