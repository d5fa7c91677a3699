// The relay's HTTP server: a few I/O threads own every socket, each
// connection served by events rather than by a thread of its own, and the
// work that may block handed to a bounded pool of workers. It caps the
// open connections, and stops gracefully: no new connections, requests in
// progress answered, within a hard bound.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/http_connection.h"
#include "server/listen_address.h"
#include "server/server_settings.h"
#include "server/worker_pool.h"

class RequestHandler;

class RelayHttpServer {
 public:
  RelayHttpServer(const ServerSettings& limits, RequestHandler& handler);
  ~RelayHttpServer();
  RelayHttpServer(const RelayHttpServer&) = delete;
  RelayHttpServer& operator=(const RelayHttpServer&) = delete;

  // Binds and starts listening on `address` (port 0: any free port). On
  // success answers 0 and the port in `boundPort`; otherwise the errno of
  // the failed bind (EACCES, EADDRINUSE, ...).
  int Bind(const ListenAddress& address, int& boundPort);

  // Serves until Stop() and the end of what was in progress; answers
  // false when the hard bound cut something off.
  bool Serve();
  // Starts the graceful stop; from any thread, also before Serve() runs.
  void Stop();

  size_t ServedConnections() const { return shared_.served.load(); }
  size_t MaxConnections() const { return limits_.maxConnections; }
  // `finished` is told of every answer, on the I/O thread giving it; set
  // before Serve().
  void OnFinished(std::function<void(const FinishedRequest&)> finished) { shared_.finished = std::move(finished); }
  // Work that the workers hand on and that answers on the I/O threads
  // later (a store's inserts): `await` returns once all of it has, and is
  // called once the workers have ended, before the I/O threads' queues go.
  void AwaitHandedOver(std::function<void()> await) { handedOver_.await = std::move(await); }

 private:
  // One I/O thread and the connections it owns.
  struct Lane {
    boost::asio::io_context io{1};
    HttpConnection::Siblings connections;
    std::thread thread;
  };

  void Accept();
  void OnAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket, Lane& lane);
  void BeginStop();
  void CutEverything();
  void MarkDrained();

  ServerSettings limits_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  // Between the lanes and the pool, so that it goes after the workers and
  // before the lanes.
  struct AwaitOnDestruction {
    std::function<void()> await;
    ~AwaitOnDestruction() {
      if (await) await();
    }
  } handedOver_;
  // After the lanes: its jobs post their answers to them.
  WorkerPool pool_;
  ConnectionShared shared_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer acceptPause_;
  boost::asio::steady_timer hardStop_;
  size_t nextLane_ = 0;
  bool stopBegun_ = false;  // on the first lane only
  bool acceptFailureLogged_ = false;
  std::chrono::steady_clock::time_point hardDeadline_ = std::chrono::steady_clock::time_point::max();

  std::mutex mutex_;
  std::condition_variable drained_;
  bool isDrained_ = false;
  bool cut_ = false;
};
