// Request smuggling and protocol abuse against the real binary: every
// request gets one clean answer from the bytes it sent, the connection ends
// where its framing cannot be trusted, and no second request is ever parsed
// out of the first one's bytes.
#include <gtest/gtest.h>

#include "core/gbk_messages.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "socket_crowd.h"
#include "temp_directory.h"

namespace {

using namespace std::chrono_literals;

// Every case below can be decided from the bytes already sent, and the
// relay's own deadlines are far away: an answer that waits is a relay
// waiting for bytes it should not want.
// The bounds leave a loaded machine its margin and stay far short of them.
constexpr auto AnsweredWithin = 5s;
constexpr auto ClosedWithin = 5s;

const std::string PostHead =
    "POST /url.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
// 34 bytes: what a smuggler hides in a body, hoping it is read as a request.
const std::string Smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string FormBody = "url=http%3A%2F%2Fexample.com%2Fabuse&type=t.cn";

// `body` in chunks of `chunkSize`, `extension` on every chunk line.
std::string Chunked(const std::string& body, size_t chunkSize, const std::string& extension = "") {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t at = 0; at < body.size(); at += chunkSize) {
    const std::string chunk = body.substr(at, chunkSize);
    std::string size;
    for (size_t n = chunk.size(); n > 0; n /= 16) size.insert(size.begin(), hex[n % 16]);
    out += size + extension + "\r\n" + chunk + "\r\n";
  }
  return out + "0" + extension + "\r\n\r\n";
}

std::string ManyHeaders(size_t count) {
  std::string headers;
  for (size_t i = 0; i < count; ++i) headers += "X-Filler-" + std::to_string(1000 + i) + ": 0123456789\r\n";
  return headers;
}

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// `chunked` (ending in the last chunk and an empty line) with `fields`
// as its trailer.
std::string WithTrailer(const std::string& chunked, const std::string& fields) {
  return chunked.substr(0, chunked.size() - 2) + fields + "\r\n";
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// What the relay does with the connection after the answer: end it, or
// read the next request (a /healthz sent in the same bytes) and answer it.
enum class Then { Closes, ServesTheNext };

struct Expected {
  int status;
  const char* message;  // for status 200: how the body starts; none: it is a new link
};

struct Case {
  const char* what;
  std::string request;
  std::vector<Expected> answers;  // any one of these
  Then then;
};

std::vector<Case> Cases() {
  const std::string healthz = GetRequest("/healthz");
  return {
      {"two Content-Length values, a request as the body",
       PostHead + "Content-Length: 0\r\nContent-Length: 34\r\n\r\n" + Smuggled, {{400, message::BadRequest}},
       Then::Closes},
      {"Content-Length, then Transfer-Encoding",
       PostHead + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + Smuggled,
       {{400, message::BadRequest}}, Then::Closes},
      {"Transfer-Encoding, then Content-Length",
       PostHead + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + Smuggled,
       {{400, message::BadRequest}}, Then::Closes},
      {"Transfer-Encoding folded onto a second line",
       PostHead + "Transfer-Encoding:\r\n chunked\r\n\r\n0\r\n\r\n" + Smuggled, {{400, message::BadRequest}},
       Then::Closes},
      {"Content-Length folded onto a second line", PostHead + "Content-Length:\r\n 34\r\n\r\n" + Smuggled,
       {{400, message::BadRequest}}, Then::Closes},
      {"another field folded", "GET /healthz HTTP/1.1\r\nHost: x\r\nUser-Agent: a\r\n\tb\r\n\r\n" + healthz,
       {{400, message::BadRequest}}, Then::Closes},
      {"white space before the colon of Content-Length",
       PostHead + "Content-Length : 34\r\n\r\n" + Smuggled, {{400, message::BadRequest}}, Then::Closes},
      {"a chunked body over the cap, in chunks under it",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(std::string(10000, 'a'), 1000),
       {{413, message::BodyTooLarge}}, Then::Closes},
      {"Content-Length over the cap and no body, asking for 100 Continue",
       PostHead + "Expect: 100-continue\r\nContent-Length: 9000\r\n\r\n", {{413, message::BodyTooLarge}},
       Then::Closes},
      {"a negative Content-Length", PostHead + "Content-Length: -1\r\n\r\n" + Smuggled,
       {{400, message::BadRequest}}, Then::Closes},
      {"a Content-Length past any integer", PostHead + "Content-Length: 99999999999999999999999999\r\n\r\n",
       {{400, message::BadRequest}}, Then::Closes},
      {"Transfer-Encoding: gzip, chunked",
       PostHead + "Transfer-Encoding: gzip, chunked\r\n\r\n" + Chunked(FormBody, 16),
       {{501, message::UnsupportedTransferCoding}}, Then::Closes},
      {"a request line of 100 KB", "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       {{414, message::UriTooLong}}, Then::Closes},
      {"1,000 headers", "GET /healthz HTTP/1.1\r\nHost: x\r\n" + ManyHeaders(1000) + "\r\n",
       {{431, message::HeaderTooLarge}}, Then::Closes},
      {"GARBAGE, then a valid request", "GARBAGE\r\n" + healthz, {{400, message::BadRequest}}, Then::Closes},
      // No request line ever comes; which cap the relay counts them
      // against is its own affair, but it must not wait for more.
      {"20,000 line feeds", std::string(20000, '\n'),
       {{400, message::BadRequest}, {414, message::UriTooLong}, {431, message::HeaderTooLarge}}, Then::Closes},
      // An empty body, answered at once: the next request is not eaten as
      // the body.
      {"a post without Content-Length or Transfer-Encoding", PostHead + "\r\n" + healthz,
       {{400, message::MissingUrl}}, Then::ServesTheNext},
      {"a chunked form", PostHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(FormBody, 10) + healthz,
       {{200, nullptr}}, Then::ServesTheNext},
      {"an absolute-form target", FormPostRequest(FormBody, "http://127.0.0.1/url.php") + healthz, {{200, nullptr}},
       Then::ServesTheNext},
      {"a post to a short code", FormPostRequest(FormBody, "/Abc1234") + healthz,
       {{405, message::MethodNotAllowed}}, Then::ServesTheNext},
      // The Host field: exactly one, and in HTTP/1.1 never none.
      {"HTTP/1.1 without Host", "GET /healthz HTTP/1.1\r\n\r\n" + healthz, {{400, message::BadRequest}},
       Then::Closes},
      {"two Host fields", "GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n" + healthz,
       {{400, message::BadRequest}}, Then::Closes},
      {"HTTP/1.0 with two Host fields", "GET /healthz HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n",
       {{400, message::BadRequest}}, Then::Closes},
      {"HTTP/1.0 without Host", "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n" + healthz,
       {{200, "ok"}}, Then::ServesTheNext},
      // An HTTP/1.0 client with a chunked body: what follows is not read.
      {"a chunked form in HTTP/1.0",
       "POST /url.php HTTP/1.0\r\nConnection: keep-alive\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" +
           Chunked(FormBody, 10) + healthz,
       {{200, nullptr}}, Then::Closes},
      // Chunk lines and trailers are held until complete, so they have caps.
      {"chunk lines ended by a bare LF",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n" + Repeated("1\na\n", 2000), {{400, message::BadRequest}},
       Then::Closes},
      {"a chunk line with 1,000 bytes of extensions",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(1000, 'x') + "\r\nu\r\n0\r\n\r\n" + healthz,
       {{400, message::BadRequest}}, Then::Closes},
      {"a chunk line with extensions under the cap",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(FormBody, 10, ";name=\"value\";x") +
           healthz,
       {{200, nullptr}}, Then::ServesTheNext},
      {"a trailer of 1,000 fields",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n" + WithTrailer(Chunked(FormBody, 10), ManyHeaders(1000)) +
           healthz,
       {{431, message::HeaderTooLarge}}, Then::Closes},
      {"a trailer field of 20,000 bytes",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n" +
           WithTrailer(Chunked(FormBody, 10), "X-Long: " + std::string(20000, 'a') + "\r\n") + healthz,
       {{431, message::HeaderTooLarge}}, Then::Closes},
      {"a trailer line ended by a bare LF",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n" + WithTrailer(Chunked(FormBody, 10), "X-A: b\n\r\n"),
       {{400, message::BadRequest}}, Then::Closes},
      {"a trailer of a few fields",
       PostHead + "Transfer-Encoding: chunked\r\n\r\n" + WithTrailer(Chunked(FormBody, 10), ManyHeaders(3)) +
           healthz,
       {{200, nullptr}}, Then::ServesTheNext},
      // The 8 KiB cap is the request line's; a long header line counts
      // against the head's 16 KiB only.
      {"a cookie of 12,000 bytes",
       PostHead + "Cookie: a=" + std::string(12000, 'c') + "\r\nContent-Length: " + std::to_string(FormBody.size()) +
           "\r\n\r\n" + FormBody + healthz,
       {{200, nullptr}}, Then::ServesTheNext},
      {"a head of 17,000 bytes in header lines",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nCookie: a=" + std::string(8000, 'c') + "\r\nX-More: " +
           std::string(9000, 'm') + "\r\n\r\n",
       {{431, message::HeaderTooLarge}}, Then::Closes},
  };
}

// "" when `answer` is one of `expected`, else what it was.
std::string Mismatch(const RawAnswer& answer, const std::vector<Expected>& expected) {
  std::string seen;
  for (const Expected& e : expected) {
    if (e.status == 200) {
      const char* start = e.message != nullptr ? e.message : "http://127.0.0.1/";
      if (answer.status == 200 && answer.body.starts_with(start)) return "";
      seen = "status " + std::to_string(answer.status) + ": " + answer.body.substr(0, 80);
      continue;
    }
    seen = RefusalMismatch(answer, e.status, e.message);
    if (seen.empty()) return "";
  }
  return seen;
}

TEST(ProtocolAbuse, EachRequestGetsOneCleanAnswer) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--sync", "normal", "--request-timeout", "30", "--keep-alive-timeout", "30"});
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    SocketCrowd crowd(relay->port());
    const auto one = crowd.Open(1, c.request);
    const size_t wanted = c.then == Then::Closes ? 1 : 2;
    const bool answered =
        crowd.PumpUntil([&] { return ParseAnswers(crowd[0].received).size() >= wanted; }, AnsweredWithin);
    EXPECT_TRUE(answered) << "no answer within " << AnsweredWithin.count()
                          << " s; received: " << crowd[0].received.substr(0, 200);
    if (c.then == Then::Closes) {
      EXPECT_TRUE(crowd.PumpUntil([&] { return crowd.AllClosed(one); }, ClosedWithin))
          << "the connection stayed open";
    } else {
      crowd.PumpFor(100ms);
      EXPECT_FALSE(crowd.AllClosed(one)) << "a clean exchange ended the connection";
    }

    const std::string& received = crowd[0].received;
    EXPECT_EQ(Count(received, "HTTP/1."), wanted) << "answers: " << received.substr(0, 400);
    const auto answers = ParseAnswers(received);
    if (answers.empty()) continue;
    EXPECT_EQ(Mismatch(answers[0], c.answers), "");
    for (const RawAnswer& answer : answers) EXPECT_TRUE(RepeatedHeaders(answer).empty()) << answer.headers;
    if (c.then == Then::ServesTheNext && answers.size() > 1) {
      EXPECT_EQ(answers[1].status, 200);
      EXPECT_TRUE(answers[1].body.starts_with("ok")) << answers[1].body;
    }
  }
}

}  // namespace
