#include "server/relay_http_server.h"

#include <boost/asio/post.hpp>

#include <cerrno>

#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "http/request_handler.h"

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = boost::asio::ip::tcp;

namespace {

// Past this after SIGTERM, whatever is still open is cut off.
constexpr auto HardStopBound = std::chrono::seconds(5);
// Out of descriptors, accepting again at once would only spin.
constexpr auto AcceptPause = std::chrono::milliseconds(100);

}  // namespace

RelayHttpServer::RelayHttpServer(const ServerSettings& limits, RequestHandler& handler)
    : limits_(limits),
      lanes_([&] {
        std::vector<std::unique_ptr<Lane>> lanes;
        for (size_t i = 0; i < std::max<size_t>(limits.ioThreads, 1); ++i) lanes.push_back(std::make_unique<Lane>());
        return lanes;
      }()),
      pool_(limits.workerThreads),
      shared_{handler, pool_, limits.times},
      acceptor_(lanes_.front()->io),
      acceptPause_(lanes_.front()->io),
      hardStop_(lanes_.front()->io) {
  shared_.lastClosed = [this] { MarkDrained(); };
}

RelayHttpServer::~RelayHttpServer() = default;

int RelayHttpServer::Bind(const ListenAddress& address, int& boundPort) {
  error_code error;
  tcp::resolver resolver(lanes_.front()->io);
  const auto endpoints =
      resolver.resolve(address.host, std::to_string(address.port), tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error || endpoints.empty()) return EADDRNOTAVAIL;
  int firstError = 0;
  for (const auto& entry : endpoints) {
    acceptor_.open(entry.endpoint().protocol(), error);
    // Only SO_REUSEADDR: restarts must not wait for TIME_WAIT, but a
    // second relay must fail to bind a port that one already holds
    // (SO_REUSEPORT would let both in and split the traffic).
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(entry.endpoint(), error);
    // The largest backlog the kernel allows: under a burst of connections
    // a short one would drop SYNs, and clients would stall a second each.
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (!error) {
      boundPort = acceptor_.local_endpoint().port();
      return 0;
    }
    if (firstError == 0) firstError = error.value();
    error_code ignored;
    acceptor_.close(ignored);
  }
  return firstError != 0 ? firstError : EADDRNOTAVAIL;
}

bool RelayHttpServer::Serve() {
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
  for (auto& lane : lanes_) keepRunning.push_back(asio::make_work_guard(lane->io));
  asio::post(lanes_.front()->io, [this] { Accept(); });
  for (auto& lane : lanes_) lane->thread = std::thread([&io = lane->io] { io.run(); });
  {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return isDrained_; });
  }
  keepRunning.clear();
  for (auto& lane : lanes_) {
    lane->io.stop();
    lane->thread.join();
  }
  // Answers still being made belong to connections already cut off.
  const bool idle = pool_.WaitUntilIdle(hardDeadline_);
  std::lock_guard lock(mutex_);
  return idle && !cut_;
}

void RelayHttpServer::Stop() {
  asio::post(lanes_.front()->io, [this] { BeginStop(); });
}

void RelayHttpServer::Accept() {
  Lane& lane = *lanes_[nextLane_];
  nextLane_ = (nextLane_ + 1) % lanes_.size();
  acceptor_.async_accept(lane.io, [this, &lane](const error_code& error, tcp::socket socket) {
    OnAccept(error, std::move(socket), lane);
  });
}

void RelayHttpServer::OnAccept(const error_code& error, tcp::socket socket, Lane& lane) {
  if (stopBegun_ || error == asio::error::operation_aborted) return;
  if (error) {
    const int code = error.value();
    if (code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM) {
      if (!acceptFailureLogged_) LogLine("cannot accept connections: " + error.message() + " (raise ulimit -n)");
      acceptFailureLogged_ = true;
      acceptPause_.expires_after(AcceptPause);
      acceptPause_.async_wait([this](const error_code& waitError) {
        if (!waitError && !stopBegun_) Accept();
      });
      return;
    }
    return Accept();  // the client gave up before the accept
  }
  acceptFailureLogged_ = false;
  // Counted here, on the accepting thread alone, so that the cap holds
  // exactly however many connections arrive at once.
  const bool overCap = shared_.served >= limits_.maxConnections;
  ++shared_.open;
  if (!overCap) ++shared_.served;
  auto connection = std::make_shared<HttpConnection>(std::move(socket), shared_, lane.connections);
  asio::post(lane.io, [connection, overCap] {
    if (overCap) connection->Refuse(RefusalAnswer({503, message::ServerBusy}));
    else connection->Start();
  });
  Accept();
}

void RelayHttpServer::BeginStop() {
  if (stopBegun_) return;
  stopBegun_ = true;
  hardDeadline_ = std::chrono::steady_clock::now() + HardStopBound;
  shared_.stopping = true;
  error_code ignored;
  acceptor_.close(ignored);
  acceptPause_.cancel();
  for (auto& lane : lanes_) {
    asio::post(lane->io, [&connections = lane->connections] {
      // Closing removes a connection from the set.
      const std::vector<HttpConnection*> open(connections.begin(), connections.end());
      for (HttpConnection* connection : open) connection->OnServerStopping();
    });
  }
  hardStop_.expires_at(hardDeadline_);
  hardStop_.async_wait([this](const error_code& error) {
    if (!error) CutEverything();
  });
  if (shared_.open == 0) MarkDrained();
}

void RelayHttpServer::CutEverything() {
  {
    std::lock_guard lock(mutex_);
    if (isDrained_) return;
    cut_ = true;
  }
  LogLine("stop took too long: cutting off " + std::to_string(shared_.open.load()) + " connections");
  for (auto& lane : lanes_) {
    asio::post(lane->io, [&connections = lane->connections] {
      const std::vector<HttpConnection*> open(connections.begin(), connections.end());
      for (HttpConnection* connection : open) connection->Close();
    });
  }
}

void RelayHttpServer::MarkDrained() {
  {
    std::lock_guard lock(mutex_);
    isDrained_ = true;
  }
  drained_.notify_all();
}
