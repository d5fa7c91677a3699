// One client connection, served on the I/O thread that owns it: a request
// is read whole within its deadline and its caps, handed to a worker
// thread, and its answer written back, one request after the other. While
// it waits for the next request a connection holds its socket, a timer and
// a few hundred bytes, with a small buffer for the first bytes; no thread.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/refusal.h"
#include "http/finished_request.h"
#include "http/http_answer.h"
#include "http/relay_request.h"
#include "http/request_match.h"
#include "server/server_settings.h"

class RequestHandler;
class WorkerPool;

// What every connection of one server shares.
struct ConnectionShared {
  RequestHandler& handler;
  WorkerPool& pool;
  ConnectionLimits times;
  std::atomic<size_t> served{0};  // connections being served: the count /healthz shows
  std::atomic<size_t> open{0};    // every open connection, the refused ones too
  std::atomic<bool> stopping{false};
  std::function<void()> lastClosed{};  // called when `open` drops to 0 while stopping
  // Told of every answer on the I/O thread that gives it, so it must never
  // wait on a disk or a lock held for long.
  std::function<void(const FinishedRequest&)> finished{};
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  using Clock = std::chrono::steady_clock;
  using Siblings = std::unordered_set<HttpConnection*>;

  // `siblings` are the open connections of the same I/O thread; the
  // connection is in it from Start() or Refuse() until it closes.
  HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionShared& shared, Siblings& siblings);

  // Serves requests until the client or a deadline ends the connection.
  void Start();
  // Answers `answer` without reading anything, then closes.
  void Refuse(const HttpAnswer& answer);
  // The server stops accepting: an idle connection closes now, a request
  // being read gets a short grace, one being answered is answered.
  void OnServerStopping();
  // Closes at once, whatever is in progress.
  void Close();

 private:
  enum class Phase { AwaitingRequest, ReadingRequest, SendingContinue, Working, Writing, Lingering, Closed };

  void Register();
  void WaitReadable();
  void OnRead(const boost::system::error_code& error, size_t got);
  // Appends to what is buffered; false past the cap.
  bool Buffer(const char* bytes, size_t size);
  // Parses what is buffered as far as it goes; reads on when it needs more.
  void Continue();
  // Starts the next request with what is buffered.
  void BeginRequest();
  // Checks the completed head before any body is read and keeps what the
  // answer depends on; false when the request was refused.
  bool CheckHead();
  // Whether the unread bytes of a chunked body start with a chunk line.
  bool AtChunkLine() const;
  // Drops what is buffered and the memory behind it.
  void ReleaseBuffer();
  void SendContinue();
  void Dispatch();
  void Respond(HttpAnswer answer);
  void RefuseRequest(const Refusal& refusal);
  // Answers `answer`, then closes the connection.
  void RespondAndClose(HttpAnswer answer);
  void OnWritten(const boost::system::error_code& error);
  // Goes on once the answer is written: `waitedForRoom` when its end was
  // written from a completion, not within Respond().
  void AfterWrite(bool waitedForRoom);
  // Reads and drops what the client still sends for a moment before the
  // close: closing on unread bytes makes the kernel send a reset, which
  // can destroy the answer before the client has read it.
  void LingerThenClose();
  void SetDeadline(Clock::time_point deadline);
  void ClearDeadline();
  void ArmTimer(Clock::time_point at);
  // Cancels the timer: the connection is closed.
  void StopTimer();
  void OnDeadline();

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  ConnectionShared& shared_;
  Siblings& siblings_;
  Phase phase_ = Phase::AwaitingRequest;
  bool counted_ = false;  // among the connections served
  bool waiting_ = false;  // a read is pending
  // What a read while idle takes first: most requests whole, and little
  // memory for a connection held open.
  std::array<char, 512> firstBytes_;
  Clock::time_point deadline_ = Clock::time_point::max();
  unsigned timerGeneration_ = 0;
  bool timerArmed_ = false;
  Clock::time_point armedFor_{};  // when the armed timer goes off
  boost::beast::flat_buffer buffer_;
  // Told of each chunk's size by the parser; outlives it.
  std::function<void(std::uint64_t, boost::beast::string_view, boost::system::error_code&)> chunkHeaderSeen_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  size_t headBytes_ = 0;  // of the request being read, taken by the parser so far
  bool headAtLineStart_ = false;  // the parser took the head up to a line's end
  bool chunked_ = false;
  std::uint64_t chunkDataEnd_ = 0;  // the body's size at the end of the present chunk's data
  // The request as its head tells it; a trailer changes none of it.
  RelayRequest request_;
  // What the handler made of that head, for every hook after it; only
  // while a request is read, so that an idle connection stays small.
  std::unique_ptr<RequestMatch> match_;
  bool headChecked_ = false;
  bool skippedEmptyLine_ = false;
  bool headRequest_ = false;
  bool keepAlive_ = true;
  size_t requestsServed_ = 0;
  std::string client_;
  // Of the request being served, for `finished`.
  std::chrono::system_clock::time_point arrivedAt_;
  Clock::time_point arrived_;
  std::string method_;
  std::string path_;
  std::string out_;
  bool closeAfterWrite_ = false;
  size_t lingerDrained_ = 0;
};
