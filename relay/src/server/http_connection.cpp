#include "server/http_connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/gbk_messages.h"
#include "http/chunked_bounds.h"
#include "http/request_framing.h"
#include "http/request_handler.h"
#include "server/worker_pool.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr size_t ReadChunkBytes = 8192;
// What a connection may hold unparsed: the bounds of the head, a chunk
// line and the trailer section keep it far below; this is the last stop.
constexpr size_t MaxBufferedBytes = 2 * MaxHeaderBytes + ReadChunkBytes;
// A request still arriving when the server stops gets this long to end:
// ample for any client that is sending, and short enough that the stop,
// with the drain after its 503, stays well inside two seconds.
constexpr auto StopGrace = std::chrono::milliseconds(500);
// How long a closing connection drains what its client still sends, and
// how much of it; shorter once the server stops.
constexpr auto LingerTime = std::chrono::milliseconds(1000);
constexpr auto StopLingerTime = std::chrono::milliseconds(250);
constexpr size_t MaxLingerBytes = 1 << 20;

Refusal RefusalForParseError(const error_code& error) {
  if (error == http::error::header_limit) return {431, message::HeaderTooLarge};
  return {400, message::BadRequest};
}

std::vector<std::string> FieldValues(const http::request<http::string_body>& request, http::field name) {
  std::vector<std::string> values;
  for (auto [at, end] = request.equal_range(name); at != end; ++at) values.emplace_back(at->value());
  return values;
}

// Every value of the field `name` in the order sent, as one list; cookies
// are a list of their own, whose separator is "; ".
std::string JoinedValues(const http::request<http::string_body>& request, std::string_view name,
                         std::string_view separator = ",") {
  std::string joined;
  for (auto [at, end] = request.equal_range(name); at != end; ++at) {
    if (!joined.empty()) joined += separator;
    joined += at->value();
  }
  return joined;
}

}  // namespace

HttpConnection::HttpConnection(tcp::socket socket, ConnectionShared& shared, Siblings& siblings)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      shared_(shared),
      siblings_(siblings),
      buffer_(MaxBufferedBytes),
      chunkHeaderSeen_([this](std::uint64_t size, beast::string_view, error_code&) {
        chunkDataEnd_ = parser_->get().body().size() + size;
      }) {}

void HttpConnection::Register() {
  siblings_.insert(this);
  error_code ignored;
  // Reads happen only once the socket is readable, and must never block.
  socket_.non_blocking(true, ignored);
  // An answer is written in one piece; pipelined answers must not wait
  // for the client's delayed ACK.
  socket_.set_option(tcp::no_delay(true), ignored);
}

void HttpConnection::Start() {
  Register();
  counted_ = true;
  error_code error;
  const auto peer = socket_.remote_endpoint(error);
  if (error) return Close();
  client_ = peer.address().to_string();
  // The first request's deadline runs from the accept: a client that
  // never sends a byte is closed at it.
  SetDeadline(Clock::now() + shared_.times.requestTimeout);
  WaitReadable();
}

void HttpConnection::Refuse(const HttpAnswer& answer) {
  Register();
  HttpAnswer closing = answer;
  closing.closeConnection = true;
  Respond(std::move(closing));
}

void HttpConnection::OnServerStopping() {
  const auto now = Clock::now();
  switch (phase_) {
    case Phase::AwaitingRequest: return Close();
    case Phase::ReadingRequest:
    case Phase::SendingContinue: return SetDeadline(std::min(deadline_, now + StopGrace));
    case Phase::Lingering: return SetDeadline(std::min(deadline_, now + StopLingerTime));
    case Phase::Working:
    case Phase::Writing:
    case Phase::Closed: return;  // answered with "Connection: close", then closed
  }
}

void HttpConnection::Close() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Closed;
  ClearDeadline();
  error_code ignored;
  socket_.close(ignored);
  siblings_.erase(this);
  parser_.reset();
  ReleaseBuffer();
  if (counted_) --shared_.served;
  if (--shared_.open == 0 && shared_.stopping && shared_.lastClosed) shared_.lastClosed();
}

void HttpConnection::WaitReadable() {
  if (waiting_) return;
  waiting_ = true;
  socket_.async_wait(tcp::socket::wait_read,
                     [self = shared_from_this()](const error_code& error) { self->OnReadable(error); });
}

void HttpConnection::OnReadable(const error_code& error) {
  waiting_ = false;
  const bool reading = phase_ == Phase::AwaitingRequest || phase_ == Phase::ReadingRequest;
  if (!reading && phase_ != Phase::Lingering) return;  // a wait no longer wanted
  if (error) return Close();
  char chunk[ReadChunkBytes];
  error_code readError;
  const size_t got = socket_.read_some(asio::buffer(chunk), readError);
  if (readError == asio::error::would_block || readError == asio::error::try_again) return WaitReadable();
  // The end of the stream, or a reset: nobody is left to answer.
  if (readError) return Close();
  if (phase_ == Phase::Lingering) {
    lingerDrained_ += got;
    return lingerDrained_ >= MaxLingerBytes ? Close() : WaitReadable();
  }
  if (got > buffer_.max_size() - buffer_.size()) return RefuseRequest({400, message::BadRequest});
  const auto room = buffer_.prepare(got);
  std::memcpy(room.data(), chunk, got);
  buffer_.commit(got);
  Continue();
}

void HttpConnection::Continue() {
  for (;;) {
    if (phase_ == Phase::AwaitingRequest) {
      if (buffer_.size() == 0) {
        // An idle connection keeps no buffer.
        buffer_.shrink_to_fit();
        return WaitReadable();
      }
      BeginRequest();
    }
    auto& parser = *parser_;
    const std::string_view buffered(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    // Until the parser has taken the request line, the buffer starts with it.
    if (!parser.is_header_done() && headBytes_ == 0) {
      if (!parser.got_some() && !skippedEmptyLine_) {
        if (const size_t skip = EmptyLineBeforeRequest(buffered)) {
          buffer_.consume(skip);
          skippedEmptyLine_ = true;
          continue;
        }
      }
      if (auto refusal = RefuseRequestStart(buffered)) return RefuseRequest(*refusal);
    }
    if (AtChunkLine()) {
      if (auto refusal = RefuseChunkedRest(buffered)) return RefuseRequest(*refusal);
    }
    const bool inHead = !parser.is_header_done();
    if (inHead && FoldsALine(buffered, headBytes_ > 0 && headAtLineStart_)) {
      return RefuseRequest({400, message::BadRequest});
    }
    error_code error;
    const size_t used = parser.put(buffer_.data(), error);
    if (inHead && used > 0) headAtLineStart_ = buffered[used - 1] == '\n';
    buffer_.consume(used);
    if (inHead && (!error || error == http::error::need_more)) {
      // The parser takes a head line by line as it comes: the cap is on
      // all of it, wherever its bytes were split.
      headBytes_ += used;
      const size_t unread = parser.is_header_done() ? 0 : buffer_.size();
      if (headBytes_ + unread > MaxHeaderBytes) return RefuseRequest({431, message::HeaderTooLarge});
    }
    if (error == http::error::need_more) return WaitReadable();
    if (error == http::error::body_limit) return RespondAndClose(shared_.handler.BodyTooLarge(request_, *match_));
    if (error) return RefuseRequest(RefusalForParseError(error));
    if (parser.is_header_done() && !headChecked_) {
      headChecked_ = true;
      if (!CheckHead() || phase_ == Phase::SendingContinue) return;
    }
    if (parser.is_done()) return Dispatch();
    if (used == 0) return WaitReadable();
  }
}

void HttpConnection::BeginRequest() {
  parser_.emplace();
  parser_->header_limit(MaxHeaderBytes);
  parser_->on_chunk_header(chunkHeaderSeen_);
  headBytes_ = 0;
  headAtLineStart_ = false;
  chunked_ = false;
  chunkDataEnd_ = 0;
  // The body cap is checked on the head first, where a request that is
  // refused for another reason is told that reason.
  parser_->body_limit(boost::none);
  headChecked_ = false;
  skippedEmptyLine_ = false;
  headRequest_ = false;
  keepAlive_ = true;
  phase_ = Phase::ReadingRequest;
  if (requestsServed_ > 0) SetDeadline(Clock::now() + shared_.times.requestTimeout);
}

bool HttpConnection::CheckHead() {
  const auto& request = parser_->get();
  arrived_ = Clock::now();
  arrivedAt_ = std::chrono::system_clock::now();
  method_ = std::string(request.method_string());
  path_ = PathOfTarget(request.target());
  if (request.version() != 10 && request.version() != 11) {
    RefuseRequest({400, message::BadRequest});
    return false;
  }
  if (static_cast<size_t>(std::distance(request.begin(), request.end())) > MaxHeaderFields) {
    RefuseRequest({431, message::HeaderTooLarge});
    return false;
  }
  if (auto refusal = RefuseHostFields(request.version(), request.count(http::field::host))) {
    RefuseRequest(*refusal);
    return false;
  }
  const auto framing = FramingOf(FieldValues(request, http::field::content_length),
                                 FieldValues(request, http::field::transfer_encoding));
  if (!framing.ok()) {
    RefuseRequest(framing.refusal());
    return false;
  }
  request_ = RelayRequest{std::string(request.method_string()), std::string(request.target()), path_,
                          std::string(request[http::field::content_type]), std::string(), client_,
                          JoinedValues(request, "X-Forwarded-For"),
                          JoinedValues(request, "Accept"),
                          std::string(request[http::field::host]),
                          std::string(request[http::field::origin]),
                          std::string(request["Sec-Fetch-Site"]),
                          JoinedValues(request, "Cookie", "; "),
                          JoinedValues(request, "X-Forwarded-Proto")};
  match_ = std::make_unique<RequestMatch>(shared_.handler.Match(request_));
  if (match_->refusal) {
    Respond(std::move(*match_->refusal));
    return false;
  }
  const BodyFraming& body = framing.value();
  chunked_ = body.kind == BodyFraming::Kind::Chunked;
  // An HTTP/1.0 client that sends a chunked body may not know where it
  // ends: nothing after it is read as a request.
  keepAlive_ = request.keep_alive() && !(chunked_ && request.version() == 10);
  if (body.kind == BodyFraming::Kind::Length && body.length > match_->bodyLimit) {
    // At once, from the head: the body is not waited for.
    RespondAndClose(shared_.handler.BodyTooLarge(request_, *match_));
    return false;
  }
  parser_->body_limit(match_->bodyLimit);
  const bool bodyFollows =
      body.kind == BodyFraming::Kind::Chunked || (body.kind == BodyFraming::Kind::Length && body.length > 0);
  if (bodyFollows && request.version() == 11 && beast::iequals(request[http::field::expect], "100-continue")) {
    SendContinue();
  }
  return true;
}

bool HttpConnection::AtChunkLine() const {
  return chunked_ && parser_ && parser_->is_header_done() && !parser_->is_done() &&
         parser_->get().body().size() >= chunkDataEnd_;
}

void HttpConnection::ReleaseBuffer() {
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void HttpConnection::SendContinue() {
  phase_ = Phase::SendingContinue;
  asio::async_write(socket_, asio::buffer(ContinueAnswer.data(), ContinueAnswer.size()),
                    [self = shared_from_this()](const error_code& error, size_t) {
                      if (self->phase_ != Phase::SendingContinue) return;
                      if (error) return self->Close();
                      self->phase_ = Phase::ReadingRequest;
                      self->Continue();
                    });
}

void HttpConnection::Dispatch() {
  RelayRequest relayRequest = std::move(request_);
  relayRequest.body = std::move(parser_->get().body());
  headRequest_ = relayRequest.method == "HEAD";
  parser_.reset();
  phase_ = Phase::Working;
  ClearDeadline();
  RequestMatch match = std::move(*match_);
  match_.reset();
  if (auto answer = shared_.handler.AnswerWithoutWaiting(relayRequest, match)) return Respond(std::move(*answer));
  // The request lives until its answer is told, maybe after the worker's
  // job has ended (a post waiting for its commit holds no worker).
  auto work = std::make_shared<const std::pair<RelayRequest, RequestMatch>>(std::move(relayRequest), std::move(match));
  shared_.pool.Submit([self = shared_from_this(), work]() mutable {
    const auto executor = self->socket_.get_executor();
    RequestHandler& handler = self->shared_.handler;
    // The last owner is let go on the I/O thread, never on a worker or a
    // store's writer: the one call of the reply, wherever its copies are,
    // moves it there.
    auto owner = std::make_shared<std::shared_ptr<HttpConnection>>(std::move(self));
    handler.AnswerLater(work->first, work->second, [owner, work, executor](HttpAnswer answer) {
      asio::post(executor, [self = std::move(*owner), answer = std::move(answer)]() mutable {
        if (self->phase_ == Phase::Working) self->Respond(std::move(answer));
      });
    });
  });
}

void HttpConnection::RefuseRequest(const Refusal& refusal) { RespondAndClose(RefusalAnswer(refusal)); }

void HttpConnection::RespondAndClose(HttpAnswer answer) {
  // What follows a refused request cannot be told apart from its bytes.
  answer.closeConnection = true;
  Respond(std::move(answer));
}

void HttpConnection::Respond(HttpAnswer answer) {
  if (phase_ == Phase::Closed) return;
  ++requestsServed_;
  const ConnectionLimits& times = shared_.times;
  closeAfterWrite_ =
      answer.closeConnection || !keepAlive_ || shared_.stopping || requestsServed_ >= times.maxRequests;
  out_ = SerializeAnswer(answer, {closeAfterWrite_, times.keepAliveTimeout, times.maxRequests}, headRequest_);
  if (shared_.finished) {
    const bool read = !method_.empty();
    FinishedRequest finished{read ? arrivedAt_ : std::chrono::system_clock::now(),
                             read ? Clock::now() - arrived_ : Clock::duration::zero(),
                             std::move(method_),
                             std::move(path_),
                             client_,
                             answer.status,
                             headRequest_ ? 0 : answer.body.size(),
                             std::move(answer.note)};
    method_.clear();
    path_.clear();
    shared_.finished(finished);
  }
  phase_ = Phase::Writing;
  // A client that reads nothing must not hold the connection either.
  SetDeadline(Clock::now() + times.requestTimeout);
  asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](const error_code& error, size_t) {
    self->OnWritten(error);
  });
}

void HttpConnection::OnWritten(const error_code& error) {
  if (phase_ != Phase::Writing) return;
  if (error) return Close();
  std::string().swap(out_);
  if (closeAfterWrite_ || shared_.stopping) return LingerThenClose();
  phase_ = Phase::AwaitingRequest;
  SetDeadline(Clock::now() + shared_.times.keepAliveTimeout);
  Continue();
}

void HttpConnection::LingerThenClose() {
  phase_ = Phase::Lingering;
  parser_.reset();
  ReleaseBuffer();
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  SetDeadline(Clock::now() + (shared_.stopping ? StopLingerTime : LingerTime));
  WaitReadable();
}

void HttpConnection::SetDeadline(Clock::time_point deadline) {
  deadline_ = deadline;
  timer_.expires_at(deadline);
  timer_.async_wait([self = shared_from_this(), generation = ++timerGeneration_](const error_code& error) {
    if (error || generation != self->timerGeneration_ || self->phase_ == Phase::Closed) return;
    self->OnDeadline();
  });
}

void HttpConnection::ClearDeadline() {
  ++timerGeneration_;
  deadline_ = Clock::time_point::max();
  timer_.cancel();
}

void HttpConnection::OnDeadline() {
  switch (phase_) {
    case Phase::AwaitingRequest: return Close();  // idle, or silent from the start: nothing to answer
    case Phase::ReadingRequest:
      return RefuseRequest(shared_.stopping ? Refusal{503, message::ServerStopping}
                                            : Refusal{408, message::RequestTimeout});
    case Phase::Working: return;  // no deadline while the answer is made
    case Phase::SendingContinue:
    case Phase::Writing:
    case Phase::Lingering:
    case Phase::Closed: return Close();
  }
}
