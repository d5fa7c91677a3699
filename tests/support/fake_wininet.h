// A recording stand-in for wininet.dll, for tests that need to see exactly
// what HttpRequest asks of WinINet or to script what WinINet answers.
//
//   FakeWinInet fake;                        // one at a time per process
//   fake.AnswerWith(BytesOf("short"));       // what the reads deliver
//   fake.failing = {"InternetConnectA"};     // functions that fail
//   Bytes got = HttpExchange(FakeWinInet::Table(), FakeWinInet::DispatchWaitingMessages, address, ...);
//   EXPECT_EQ(fake.calls[0], "InternetOpenA(" + Quoted(agent) + ", 1, \"\", \"\", 0)");
//
// Natively a living FakeWinInet is also the table that HttpRequest (and so
// everything built on it, ShortenUrl included) runs over; in the Windows
// tree HttpRequest keeps the real DLL and the fake is reached through
// HttpExchange only. Link the library tessaro_fake_wininet.
//
// Every call is logged as one line in `calls`: texts quoted (see Quoted),
// null pointers as null, numbers in decimal (HttpOpenRequestA's flags in
// hex), a pointer to a number as & and the number, handles by role:
// internet, connection, request, with "(closed)" once InternetCloseHandle
// has closed them or their parent. The send's header block and data are
// also kept whole. The relay's POST, for one, logs:
//   InternetOpenA("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", 1, "", "", 0)
//   InternetConnectA(internet, "127.0.0.1", 18086, "", "", 3, 0, 0)
//   HttpOpenRequestA(connection, "POST", "/url.php", "HTTP/1.1", null, null, 0x80000000, 0)
//   InternetSetOptionA(request, 2, &18000, 4)      and 6, then 5
//   HttpSendRequestA(request, "Accept: ...\r\n", 308, "url=...", 30)
//   InternetReadFile(request, buffer, 512, &count) until a read delivers 0
//   InternetCloseHandle(request)                   then connection, internet
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "http/wininet_table.h"
#include "text.h"

// `text` in double quotes; CR, LF, tab, quote, backslash and any byte outside
// 0x20-0x7E escaped (\r \n \t \" \\ \xNN).
std::string Quoted(const std::string& text);

struct FakeWinInet {
  FakeWinInet();
  ~FakeWinInet();
  FakeWinInet(const FakeWinInet&) = delete;
  FakeWinInet& operator=(const FakeWinInet&) = delete;

  // The table whose functions reach the living fake.
  static const WinInetTable& Table();
  // A message pump that only logs "DispatchWaitingMessages()".
  static void DispatchWaitingMessages();

  // The answer is one piece per read, each cut to the size asked for (the
  // rest waits for the next read); an empty piece is a read that delivers 0,
  // and so is every read after the last piece.
  void AnswerWith(const Bytes& body);
  void AnswerInPieces(const std::vector<Bytes>& pieces);

  // -- script
  std::set<std::string> failing;   // these return null or FALSE and deliver nothing
  int failingRead = 0;             // the n-th read (from 1) fails, with a count of 0 ...
  bool failingReadKeepsCount = false;  // ... or leaving the count as it found it
  bool failingReadDelivers = false;    // ... or handing over its piece, as a time-out does
  Text rawResponseHeaders = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";  // copied whole, with its NUL, when it fits

  // -- record
  std::vector<std::string> calls;
  Text sentHeaders;                // the last HttpSendRequestA's header block
  Bytes sentData;                  // ... and its optional data
  int reads = 0;

  // internals for the table's functions
  std::deque<Bytes> pending;
  std::size_t pendingOffset = 0;
  std::set<int> closed;            // roles: 1 internet, 2 connection, 3 request
};
