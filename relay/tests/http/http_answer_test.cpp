// The bytes of an answer, exactly as the relay has always written them.
#include <gtest/gtest.h>

#include "http/http_answer.h"

namespace {

using namespace std::chrono_literals;

// Compares whole serialized answers, byte for byte, for three answers crossed with a kept or
// closed connection and with GET-like or HEAD output. The answers set only status, body, type and
// their own fields; length, connection and range lines are expected from SerializeAnswer itself.
// The order and spelling of headers are part of what is checked.
TEST(HttpAnswer, BytesOnTheWire) {
  HttpAnswer link;
  link.contentType = "text/plain";
  link.body = "http://127.0.0.1/I3K5wAR";
  HttpAnswer redirect;
  redirect.status = 301;
  redirect.headers.emplace_back("Location", "http://x.com/r");
  HttpAnswer refused;
  refused.status = 405;
  refused.contentType = "text/plain; charset=GBK";
  // Two bytes in GBK, so the expected Content-Length is 2: the length counts bytes, not
  // characters.
  refused.body = "\xB2\xBB";
  refused.headers.emplace_back("Allow", "POST");
  // The 5s and 1000 come out as "timeout=5, max=1000"; with the flag true the same numbers are
  // left out and "Connection: close" stands instead.
  const ConnectionAfter keep{false, 5s, 1000};
  const ConnectionAfter close{true, 5s, 1000};

  const struct {
    const HttpAnswer& answer;
    ConnectionAfter after;
    bool head;
    std::string bytes;
  } cases[] = {
      {link, keep, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 24\r\nContent-Type: text/plain\r\nKeep-Alive: timeout=5, max=1000\r\n\r\n"
       "http://127.0.0.1/I3K5wAR"},
      {link, close, false,
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 24\r\nContent-Type: text/plain\r\n\r\n"
       "http://127.0.0.1/I3K5wAR"},
      // No Content-Type without a body; headers in alphabetical order.
      {redirect, keep, false,
       "HTTP/1.1 301 Moved Permanently\r\nContent-Length: 0\r\nKeep-Alive: timeout=5, max=1000\r\n"
       "Location: http://x.com/r\r\n\r\n"},
      {redirect, keep, true,
       "HTTP/1.1 301 Moved Permanently\r\nAccept-Ranges: bytes\r\nContent-Length: 0\r\n"
       "Keep-Alive: timeout=5, max=1000\r\nLocation: http://x.com/r\r\n\r\n"},
      // HEAD keeps the length of the body it leaves out.
      {refused, keep, true,
       "HTTP/1.1 405 Method Not Allowed\r\nAccept-Ranges: bytes\r\nAllow: POST\r\nContent-Length: 2\r\n"
       "Content-Type: text/plain; charset=GBK\r\nKeep-Alive: timeout=5, max=1000\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(SerializeAnswer(c.answer, c.after, c.head), c.bytes);
  }
}

}  // namespace
