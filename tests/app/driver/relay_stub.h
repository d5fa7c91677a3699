// The short-link relay for the driver's tests: the loopback stub on the
// port compiled into the program's test build. Every POST is answered with
// "http://" + its type token + "/" + its number in the batch, so an output
// line shows which request it answers and with which service.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "stub_server.h"

struct RelayForm {
  std::string url;   // as sent, percent-encoded
  std::string type;
};

class RelayStub {
 public:
  RelayStub();
  ~RelayStub();

  bool Listening() const { return server_.Listening(); }
  // From now on answers wait until Release (or the stub's end).
  void Hold();
  void Release();

  std::vector<RelayForm> Forms() const;
  std::vector<StubRequest> Requests() const { return server_.Requests(); }
  size_t Count() const { return server_.Requests().size(); }

 private:
  // Outlives the server, whose threads may still be waiting on it.
  struct Event {
    HANDLE handle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ~Event() { CloseHandle(handle); }
  };
  Event released_;
  std::atomic<int> answered_{0};
  StubServer server_;
};
