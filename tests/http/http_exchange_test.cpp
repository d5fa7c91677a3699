// HttpRequest's algorithm against the recording fake: every argument of
// every call, the failure exits, the method and header rules, the read loop.
#include "http/http_exchange.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bytes.h"
#include "fake_wininet.h"
#include "http/http_request.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

const std::string Agent = "\"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\"";
const Text RelayAddress = "http://127.0.0.1:18086/url.php";
const Text AcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const Text FormLines = "Content-Type: application/x-www-form-urlencoded\r\n";

// The optional parameters as a test states them: nullopt is absent.
struct Call {
  Text address = "http://srv/p";
  std::optional<Text> method;
  std::optional<Text> proxy;
  std::optional<Text> headers;
  std::optional<Text> body;
  std::optional<Text> responseHeaders;
};

template <typename T>
T* Given(std::optional<T>& value) {
  return value ? &*value : nullptr;
}

Bytes Exchange(Call& call) {
  return HttpExchange(FakeWinInet::Table(), FakeWinInet::DispatchWaitingMessages, call.address, Given(call.method),
                      Given(call.proxy), Given(call.headers), Given(call.body), Given(call.responseHeaders));
}

std::vector<std::string> CallsTo(const FakeWinInet& fake, const std::string& function) {
  std::vector<std::string> found;
  for (const std::string& line : fake.calls) {
    if (line.rfind(function + "(", 0) == 0) found.push_back(line);
  }
  return found;
}

TEST(HttpExchange, RelayPostIsExactlyThisSequenceOfCalls) {
  FakeWinInet fake;
  fake.AnswerInPieces({BytesOf("http://t.cn/"), BytesOf("abc")});
  Call call{RelayAddress, "POST", {}, {}, "url=http%3A%2F%2Fa.b%2F&type=2", {}};
  const Text block = AcceptLine + "Referer: http://127.0.0.1:18086/url.php\r\nAccept-Language: zh-cn\r\n" +
                     FormLines + "Content-Length: 30\r\n";

  EXPECT_EQ(Exchange(call), BytesOf("http://t.cn/abc"));
  EXPECT_THAT(fake.calls,
              ElementsAreArray(std::vector<std::string>{
                  "InternetOpenA(" + Agent + ", 1, \"\", \"\", 0)",
                  "InternetConnectA(internet, \"127.0.0.1\", 18086, \"\", \"\", 3, 0, 0)",
                  "HttpOpenRequestA(connection, \"POST\", \"/url.php\", \"HTTP/1.1\", null, null, 0x80000000, 0)",
                  "InternetSetOptionA(request, 2, &18000, 4)",
                  "InternetSetOptionA(request, 6, &18000, 4)",
                  "InternetSetOptionA(request, 5, &18000, 4)",
                  "HttpSendRequestA(request, " + Quoted(block) + ", " + std::to_string(block.size()) +
                      ", \"url=http%3A%2F%2Fa.b%2F&type=2\", 30)",
                  "DispatchWaitingMessages()",
                  "InternetReadFile(request, buffer, 512, &count)",
                  "DispatchWaitingMessages()",
                  "InternetReadFile(request, buffer, 512, &count)",
                  "DispatchWaitingMessages()",
                  "InternetReadFile(request, buffer, 512, &count)",
                  // Children first: WinINet closes them with their parent.
                  "InternetCloseHandle(request)",
                  "InternetCloseHandle(connection)",
                  "InternetCloseHandle(internet)",
              }));
  EXPECT_EQ(fake.sentHeaders, block);
  EXPECT_EQ(*call.method, "POST");
}

TEST(HttpExchange, ServerPortAndObjectComeFromTheAddressSplit) {
  const struct {
    Text address;
    std::string connect;
    std::string object;
  } cases[] = {
      {"http://MyHost:8080/a/B?c=1", "\"myhost\", 8080", "\"/a/B?c=1\""},
      {"srv", "\"srv\", 80", "\"/\""},
      // An empty or unreadable port is 0, which WinINet reads as the service's default.
      {"http://srv:/x", "\"srv\", 0", "\"/x\""},
      {"http://srv:abc/", "\"srv\", 0", "\"/\""},
      {"http://srv:65535/", "\"srv\", 65535", "\"/\""},
      {"", "\"\", 80", "\"/\""},
  };
  for (const auto& c : cases) {
    FakeWinInet fake;
    Call call;
    call.address = c.address;
    Exchange(call);
    EXPECT_THAT(CallsTo(fake, "InternetConnectA"),
                ElementsAre("InternetConnectA(internet, " + c.connect + ", \"\", \"\", 3, 0, 0)"))
        << c.address;
    EXPECT_THAT(CallsTo(fake, "HttpOpenRequestA"),
                ElementsAre("HttpOpenRequestA(connection, \"GET\", " + c.object +
                            ", \"HTTP/1.1\", null, null, 0x80000000, 0)"))
        << c.address;
  }
}

// A 16-bit port parameter would turn these into other ports; nobody is
// asked for anything instead.
TEST(HttpExchange, PortBeyondSixteenBitsReachesNobody) {
  for (const Text address : {"http://srv:65536/", "http://srv:99999/", "http://srv:-1/", "srv:4294967376/"}) {
    FakeWinInet fake;
    fake.AnswerWith(BytesOf("wrong server"));
    Call call{address, "post", {}, "X: 1\r\n", "a=1", "keep"};
    EXPECT_TRUE(Exchange(call).empty()) << address;
    EXPECT_THAT(fake.calls, ElementsAre()) << address;
    EXPECT_EQ(*call.method, "post");
    EXPECT_EQ(*call.headers, "X: 1\r\n");
    EXPECT_EQ(*call.responseHeaders, "keep");
  }
}

TEST(HttpExchange, ProxyGivenOrAbsentChoosesTheAccessType) {
  const struct {
    std::optional<Text> proxy;
    std::string open;
  } cases[] = {
      {std::nullopt, "1, \"\", \"\""},
      {"127.0.0.1:3128", "3, \"http=127.0.0.1:3128\", \"\""},
      // Given but empty is still given.
      {"", "3, \"http=\", \"\""},
  };
  for (const auto& c : cases) {
    FakeWinInet fake;
    Call call;
    call.proxy = c.proxy;
    Exchange(call);
    EXPECT_THAT(CallsTo(fake, "InternetOpenA"), ElementsAre("InternetOpenA(" + Agent + ", " + c.open + ", 0)"));
  }
}

TEST(HttpExchange, MethodIsPostInAnyCaseOrElseGet) {
  const struct {
    std::optional<Text> method;
    Text after;  // the caller's variable, and the verb sent
    bool bodySent;
  } cases[] = {
      {"post", "post", true}, {"POST", "POST", true}, {"PoSt", "PoSt", true},
      {"PUT", "GET", false},  {"", "GET", false},     {std::nullopt, "GET", false},
      {"get", "GET", false},  {"GET", "GET", false},  {"POST\xA1\xA1", "GET", false},
  };
  for (const auto& c : cases) {
    FakeWinInet fake;
    Call call{"http://srv/p", c.method, {}, {}, "a=1", {}};
    Exchange(call);
    SCOPED_TRACE(testing::PrintToString(c.method));
    if (call.method) {
      EXPECT_EQ(*call.method, c.after);
    }
    EXPECT_THAT(CallsTo(fake, "HttpOpenRequestA"), ElementsAre(HasSubstr("(connection, " + Quoted(c.after) + ",")));
    EXPECT_EQ(fake.sentData, c.bodySent ? BytesOf("a=1") : Bytes());
    EXPECT_EQ(fake.sentHeaders.find("Content-Type") != Text::npos, c.bodySent);
    EXPECT_EQ(fake.sentHeaders.find("Content-Length") != Text::npos, c.bodySent);
  }
}

TEST(HttpExchange, HeadersVariableEndsHoldingTheBlockSent) {
  const Text defaults = AcceptLine + "Referer: http://srv/p\r\nAccept-Language: zh-cn\r\n";
  const struct {
    std::optional<Text> method;
    std::optional<Text> headers;
    std::optional<Text> body;
    Text sent;
  } cases[] = {
      {"POST", std::nullopt, "ab", defaults + FormLines + "Content-Length: 2\r\n"},
      {"POST", "accept: text/html\r\n", "ab",
       "accept: text/html\r\nReferer: http://srv/p\r\nAccept-Language: zh-cn\r\n" + FormLines +
           "Content-Length: 2\r\n"},
      // The caller's Content-Type does not stand in for the form's.
      {"POST", "Content-Type: text/plain\r\n", "ab",
       "Content-Type: text/plain\r\n" + defaults + FormLines + "Content-Length: 2\r\n"},
      // No data: neither body line, for a POST without body and for a GET with one.
      {"POST", "", "", defaults},
      {"POST", "", std::nullopt, defaults},
      {"GET", "", "ab", defaults},
      {"POST", "X-Accept: 1\r\nReferer: r\r\n", "\xD6\xD0" "abc",
       "X-Accept: 1\r\nReferer: r\r\nAccept-Language: zh-cn\r\n" + FormLines + "Content-Length: 5\r\n"},
  };
  for (const auto& c : cases) {
    FakeWinInet fake;
    Call call{"http://srv/p", c.method, {}, c.headers, c.body, {}};
    Exchange(call);
    SCOPED_TRACE(testing::PrintToString(c.headers) + " " + testing::PrintToString(c.body));
    EXPECT_EQ(fake.sentHeaders, c.sent);
    if (call.headers) {
      EXPECT_EQ(*call.headers, c.sent);
    }
    const bool data = fake.sentHeaders.find("Content-Length") != Text::npos;
    EXPECT_THAT(CallsTo(fake, "HttpSendRequestA"),
                ElementsAre(HasSubstr(", " + std::to_string(c.sent.size()) + ", " +
                                      (data ? Quoted(*c.body) + ", " + std::to_string(c.body->size())
                                            : std::string("null, 0")) +
                                      ")")));
  }
}

// Each exit closes exactly what it opened, children first, and leaves the
// caller's variables as the work before it left them.
TEST(HttpExchange, FailureExitsCloseWhatWasOpened) {
  const struct {
    std::string failing;
    std::vector<std::string> closes;
    Text methodAfter;
    bool headersChanged;
  } cases[] = {
      {"InternetOpenA", {}, "put", false},
      {"InternetConnectA", {"InternetCloseHandle(internet)"}, "put", false},
      {"HttpOpenRequestA", {"InternetCloseHandle(connection)", "InternetCloseHandle(internet)"}, "GET", false},
      {"HttpSendRequestA",
       {"InternetCloseHandle(request)", "InternetCloseHandle(connection)", "InternetCloseHandle(internet)"},
       "GET",
       true},
      {"InternetReadFile",
       {"InternetCloseHandle(request)", "InternetCloseHandle(connection)", "InternetCloseHandle(internet)"},
       "GET",
       true},
      // Options that cannot be set change nothing.
      {"InternetSetOptionA",
       {"InternetCloseHandle(request)", "InternetCloseHandle(connection)", "InternetCloseHandle(internet)"},
       "GET",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    FakeWinInet fake;
    fake.failing = {c.failing};
    fake.AnswerWith(BytesOf("answer"));
    Call call{"http://srv/p", "put", {}, "X: 1\r\n", "b", "keep"};
    const Bytes answer = Exchange(call);
    EXPECT_EQ(answer, c.failing == "InternetSetOptionA" ? BytesOf("answer") : Bytes());
    EXPECT_THAT(CallsTo(fake, "InternetCloseHandle"), ElementsAreArray(c.closes));
    EXPECT_THAT(fake.calls, Not(testing::Contains(HasSubstr("(closed)"))));
    EXPECT_EQ(*call.method, c.methodAfter);
    EXPECT_EQ(*call.headers != "X: 1\r\n", c.headersChanged);
    EXPECT_EQ(*call.responseHeaders == "keep", !c.headersChanged);
  }
}

TEST(HttpExchange, ReadLoopEndsOnlyAtAReadOfNothing) {
  const Bytes exactly512(512, 'x');
  Bytes withZeros = BytesOf(std::string("a\0b\r\n\0", 6));
  const struct {
    const char* name;
    std::vector<Bytes> pieces;
    Bytes answer;
    int reads;
  } cases[] = {
      {"empty answer", {}, {}, 1},
      {"short reads go on", {BytesOf("ab"), BytesOf("c"), BytesOf("de")}, BytesOf("abcde"), 4},
      {"exactly 512 bytes", {exactly512}, exactly512, 2},
      {"513 bytes in two reads", {Bytes(513, 'y')}, Bytes(513, 'y'), 3},
      {"zero bytes, CR and LF kept", {withZeros}, withZeros, 2},
      {"a read of nothing ends it", {BytesOf("ab"), {}, BytesOf("never")}, BytesOf("ab"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWinInet fake;
    fake.AnswerInPieces(c.pieces);
    Call call;
    EXPECT_EQ(Exchange(call), c.answer);
    EXPECT_EQ(fake.reads, c.reads);
  }
}

TEST(HttpExchange, FailingReadEndsTheAnswerKeepingWhatItDelivered) {
  const struct {
    const char* name;
    bool keepsCount;
    bool delivers;
    Bytes answer;
  } cases[] = {
      {"fails with nothing", false, false, BytesOf("onetwo")},
      // WinINet clears the count first; a failing read that does not must
      // not hand the previous count back.
      {"fails leaving the count alone", true, false, BytesOf("onetwo")},
      // A time-out under Wine fails and hands over what came before it.
      {"fails with what came before a time-out", false, true, BytesOf("onetwothree")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWinInet fake;
    fake.AnswerInPieces({BytesOf("one"), BytesOf("two"), BytesOf("three"), BytesOf("never")});
    fake.failingRead = 3;
    fake.failingReadKeepsCount = c.keepsCount;
    fake.failingReadDelivers = c.delivers;
    Call call;
    EXPECT_EQ(Exchange(call), c.answer);
    EXPECT_EQ(fake.reads, 3);
  }
}

TEST(HttpExchange, ResponseHeadersOnlyWhenGiven) {
  const Text fits(1023, 'h');  // with its NUL, exactly the 1024 bytes asked for
  const struct {
    const char* name;
    std::optional<Text> variable;
    std::set<std::string> failing;
    Text raw;
    std::optional<Text> after;
    int queries;
  } cases[] = {
      {"absent: no query", std::nullopt, {}, "HTTP/1.1 200 OK\r\n\r\n", std::nullopt, 0},
      {"given", "old", {}, "HTTP/1.1 404 Not Found\r\nX: 1\r\n\r\n", "HTTP/1.1 404 Not Found\r\nX: 1\r\n\r\n", 1},
      {"just fits", "", {}, fits, fits, 1},
      {"too long for the buffer", "old", {}, Text(1024, 'h'), Text(1024, ' '), 1},
      {"query fails", "old", {"HttpQueryInfoA"}, "HTTP/1.1 200 OK\r\n\r\n", Text(1024, ' '), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWinInet fake;
    fake.failing = c.failing;
    fake.rawResponseHeaders = c.raw;
    Call call;
    call.responseHeaders = c.variable;
    Exchange(call);
    EXPECT_EQ(call.responseHeaders, c.after);
    const std::vector<std::string> queries = CallsTo(fake, "HttpQueryInfoA");
    EXPECT_EQ(static_cast<int>(queries.size()), c.queries);
    if (c.queries) {
      EXPECT_EQ(queries[0], "HttpQueryInfoA(request, 22, buffer, &1024, null)");
    }
  }
}

// After the reads, before the closes.
TEST(HttpExchange, HeaderQueryFollowsTheLastRead) {
  FakeWinInet fake;
  Call call;
  call.responseHeaders = "";
  Exchange(call);
  ASSERT_GE(fake.calls.size(), 4u);
  const std::vector<std::string> tail(fake.calls.end() - 5, fake.calls.end());
  EXPECT_THAT(tail, ElementsAre("InternetReadFile(request, buffer, 512, &count)",
                                "HttpQueryInfoA(request, 22, buffer, &1024, null)", "InternetCloseHandle(request)",
                                "InternetCloseHandle(connection)", "InternetCloseHandle(internet)"));
}

#ifndef _WIN32
// Natively HttpRequest runs over whatever table is installed: none, or the fake.
TEST(HttpRequest, NativelyRunsOverTheFakeOnly) {
  Text method = "POST";
  EXPECT_TRUE(HttpRequest("http://srv/p", &method).empty());
  EXPECT_EQ(method, "POST");
  {
    FakeWinInet fake;
    fake.AnswerWith(BytesOf("through the fake"));
    const Text body = "a=1";
    EXPECT_EQ(HttpRequest("http://srv/p", &method, nullptr, nullptr, &body), BytesOf("through the fake"));
    EXPECT_EQ(fake.sentData, BytesOf("a=1"));
  }
  EXPECT_TRUE(HttpRequest("http://srv/p").empty());
}
#endif

}  // namespace
