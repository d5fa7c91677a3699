// The bytes of one client connection as cpp-httplib reads and writes them,
// with two guards that the library's own socket stream lacks: a deadline
// for the whole request (its time-out applies to each read alone, so a
// client sending one byte every few seconds could hold a worker for
// hours), and a cap on the size of the request line and headers together.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>

class ConnectionStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionStream(socket_t sock, Clock::duration requestTimeout, size_t maxHeaderBytes);

  // Starts the next request on the connection: a fresh deadline and a
  // fresh count of header bytes.
  void BeginRequest();

  // Whether the client has already sent bytes that nobody has read yet.
  bool HasBufferedBytes() const { return bufferStart_ < bufferEnd_; }

  // Ends the connection after the answer being written: for a request
  // refused before its body was read, whose unread bytes would otherwise
  // be taken for the next request.
  void CloseAfterAnswer() { closeAfterAnswer_ = true; }
  bool ClosingAfterAnswer() const { return closeAfterAnswer_; }

  // Why the last read failed, if it was one of the guards.
  bool TimedOut() const { return timedOut_; }
  bool HeaderTooLarge() const { return headerTooLarge_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // Waits until the socket is ready for `events` or `deadline` passes.
  bool WaitFor(short events, Clock::time_point deadline);
  // Counts `size` bytes handed to the parser against the header cap, up to
  // the empty line that ends the headers.
  bool AccountHeaderBytes(const char* bytes, size_t size);

  socket_t sock_;
  Clock::duration requestTimeout_;
  size_t maxHeaderBytes_;
  Clock::time_point deadline_;
  bool inHeaders_ = true;
  size_t headerBytes_ = 0;
  size_t lineLength_ = 0;
  bool timedOut_ = false;
  bool headerTooLarge_ = false;
  bool closeAfterAnswer_ = false;
  std::array<char, 4096> buffer_{};
  size_t bufferStart_ = 0;
  size_t bufferEnd_ = 0;
};
