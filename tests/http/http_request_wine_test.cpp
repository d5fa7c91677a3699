// HttpRequest through Wine's own wininet.dll against the loopback stub: what
// arrives on the wire, and what comes back.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bytes.h"
#include "http/http_request.h"
#include "http/wininet_library.h"
#include "stub_server.h"

namespace {

using testing::ElementsAre;
using testing::IsSubsetOf;

const std::string AcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

// The lines of `lines` that `wanted` lists, in the order they came.
std::vector<std::string> OnlyThese(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    for (const std::string& w : wanted) {
      if (line == w) kept.push_back(line);
    }
  }
  return kept;
}

TEST(HttpRequestOnWine, RelayPostArrivesAsOurLinesInOrder) {
  StubServer stub;
  ASSERT_TRUE(stub.Listening());
  stub.Answer("/url.php", AnswerBody(BytesOf("http://t.cn/abc")));
  const std::string address = stub.Address("/url.php");
  Text method = "POST";
  const Text body = "url=http%3A%2F%2Fwww.example.com%2F%E4%B8%AD&type=2";

  EXPECT_EQ(HttpRequest(address, &method, nullptr, nullptr, &body), BytesOf("http://t.cn/abc"));

  const std::vector<StubRequest> requests = stub.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const StubRequest& got = requests[0];
  std::printf("--- received by the stub:\n%s\n---\n", got.raw.c_str());
  EXPECT_EQ(got.requestLine, "POST /url.php HTTP/1.1");
  const std::vector<std::string> ours = {
      AcceptLine,
      "Referer: " + address,
      "Accept-Language: zh-cn",
      "Content-Type: application/x-www-form-urlencoded",
      "Content-Length: " + std::to_string(body.size()),
  };
  EXPECT_EQ(OnlyThese(got.headerLines, ours), ours);
  EXPECT_EQ(got.body, body);
}

TEST(HttpRequestOnWine, CallersLinesGoFirstAndMethodCaseIsKept) {
  StubServer stub;
  stub.Answer("/p", AnswerBody(BytesOf("ok")));
  Text method = "post";
  Text headers = "X-Caller: 1\r\n";
  const Text body = "a=\xD6\xD0";  // one double-byte character: four bytes
  EXPECT_EQ(HttpRequest(stub.Address("/p?q=1"), &method, nullptr, &headers, &body), BytesOf("ok"));
  const StubRequest got = stub.Requests().at(0);
  EXPECT_EQ(got.requestLine, "post /p?q=1 HTTP/1.1");
  const std::vector<std::string> ours = {"X-Caller: 1", AcceptLine, "Referer: " + stub.Address("/p?q=1"),
                                         "Accept-Language: zh-cn",
                                         "Content-Type: application/x-www-form-urlencoded", "Content-Length: 4"};
  EXPECT_EQ(OnlyThese(got.headerLines, ours), ours);
  EXPECT_EQ(got.body, "a=\xD6\xD0");
  EXPECT_EQ(headers, "X-Caller: 1\r\n" + AcceptLine + "\r\nReferer: " + stub.Address("/p?q=1") +
                         "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: 4\r\n");
}

// Wine adds "Content-Length: 0" of its own to a POST without data; the form
// lines are ours and must not be there.
TEST(HttpRequestOnWine, NoDataMeansNoFormLines) {
  const struct {
    Text method;
    Text body;
    Text requestLine;
  } cases[] = {
      {"PUT", "never sent", "GET /n HTTP/1.1"},
      {"GET", "never sent", "GET /n HTTP/1.1"},
      {"POST", "", "POST /n HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    StubServer stub;
    stub.Answer("/n", AnswerBody(BytesOf("got")));
    Text method = c.method;
    EXPECT_EQ(HttpRequest(stub.Address("/n"), &method, nullptr, nullptr, &c.body), BytesOf("got"));
    const StubRequest got = stub.Requests().at(0);
    EXPECT_EQ(got.requestLine, c.requestLine);
    EXPECT_EQ(got.body, "");
    for (const std::string& line : got.headerLines) {
      EXPECT_NE(line.rfind("Content-Type:", 0), 0u) << line;
      if (c.method != "POST") {
        EXPECT_NE(line.rfind("Content-Length:", 0), 0u) << line;
      }
    }
  }
}

TEST(HttpRequestOnWine, AnswersComeBackWhole) {
  Bytes large(3 * 1024 * 1024 + 7);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 509);
  const struct {
    const char* path;
    StubAnswer answer;
    Bytes expected;
  } cases[] = {
      {"/zeros", AnswerBody(BytesOf(std::string("a\0b\0\0c", 6))), BytesOf(std::string("a\0b\0\0c", 6))},
      {"/crlf", AnswerBody(BytesOf("line\r\n\r\nnext\r\n")), BytesOf("line\r\n\r\nnext\r\n")},
      {"/512", AnswerBody(Bytes(512, 'x')), Bytes(512, 'x')},
      {"/404", AnswerBody(BytesOf("<h1>not here</h1>"), 404), BytesOf("<h1>not here</h1>")},
      {"/500", AnswerBody(BytesOf("broken"), 500), BytesOf("broken")},
      {"/empty", AnswerBody({}), {}},
      {"/large", AnswerBody(large), large},
      {"/slow", AnswerSlowly(BytesOf("one two three"), 4, 150), BytesOf("one two three")},
      // The line drops mid-body: what came is all there is, with no sign of the rest.
      {"/cut", AnswerCutOff(Bytes(2000, 'c'), 700), Bytes(700, 'c')},
      {"/closed", NoAnswer(), {}},
  };
  StubServer stub;
  for (const auto& c : cases) stub.Answer(c.path, c.answer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Bytes got = HttpRequest(stub.Address(c.path));
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_TRUE(got == c.expected);
  }
}

TEST(HttpRequestOnWine, NobodyListeningGivesNothing) {
  int port;
  {
    StubServer gone;
    port = gone.Port();
  }
  Text method = "POST";
  const Text body = "a=1";
  EXPECT_TRUE(HttpRequest("http://127.0.0.1:" + std::to_string(port) + "/x", &method, nullptr, nullptr, &body).empty());
}

// Cut to 16 bits this port would be the stub's own; it must reach nobody.
TEST(HttpRequestOnWine, PortBeyondSixteenBitsIsNotWrappedOntoAnother) {
  StubServer stub;
  stub.AnswerOthers([](const StubRequest&) { return AnswerBody(BytesOf("wrong server")); });
  const Text address = "http://127.0.0.1:" + std::to_string(stub.Port() + 65536) + "/x";
  EXPECT_TRUE(HttpRequest(address).empty());
  EXPECT_TRUE(stub.Requests().empty());
}

TEST(HttpRequestOnWine, ProxyReceivesTheWholeAddress) {
  StubServer proxy;
  proxy.AnswerOthers([](const StubRequest&) { return AnswerBody(BytesOf("via proxy")); });
  const Text proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
  EXPECT_EQ(HttpRequest("http://relay.invalid:8080/url.php?x=1", nullptr, &proxyText), BytesOf("via proxy"));
  const std::vector<StubRequest> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  std::printf("--- received by the proxy:\n%s\n---\n", requests[0].raw.c_str());
  EXPECT_EQ(requests[0].requestLine, "GET http://relay.invalid:8080/url.php?x=1 HTTP/1.1");
}

// Sets the proxy that Wine's WinINet takes as the system's for as long as it lives.
struct SystemProxy {
  explicit SystemProxy(const std::string& proxy) { Set("http://" + proxy); }
  ~SystemProxy() { Set(""); }
  static void Set(const std::string& value) {
    _putenv(("http_proxy=" + value).c_str());
    SetEnvironmentVariableA("http_proxy", value.empty() ? nullptr : value.c_str());
  }
};

// A GET to `stub` over the raw table, with the system's own proxy settings.
void PreconfiguredGet(const StubServer& stub) {
  const WinInetTable* wininet = WinInet();
  ASSERT_NE(wininet, nullptr);
  constexpr Dword InternetOpenTypePreconfig = 0;
  InternetHandle internet = wininet->InternetOpenA("probe", InternetOpenTypePreconfig, nullptr, nullptr, 0);
  InternetHandle connection = wininet->InternetConnectA(internet, "127.0.0.1", static_cast<std::uint16_t>(stub.Port()),
                                                        "", "", InternetServiceHttp, 0, 0);
  InternetHandle request = wininet->HttpOpenRequestA(connection, "GET", "/preconfigured", "HTTP/1.1", nullptr,
                                                     nullptr, InternetFlagReload, 0);
  EXPECT_TRUE(wininet->HttpSendRequestA(request, "", 0, nullptr, 0));
  char buffer[64];
  Dword count = 0;
  wininet->InternetReadFile(request, buffer, sizeof buffer, &count);
  for (InternetHandle handle : {request, connection, internet}) wininet->InternetCloseHandle(handle);
}

TEST(HttpRequestOnWine, NoProxyGivenMeansDirectWhateverTheSystemSays) {
  StubServer proxy, target;
  proxy.AnswerOthers([](const StubRequest&) { return AnswerBody(BytesOf("via proxy")); });
  target.AnswerOthers([](const StubRequest&) { return AnswerBody(BytesOf("direct")); });
  const SystemProxy systemProxy("127.0.0.1:" + std::to_string(proxy.Port()));

  // The setting is live: a preconfigured open goes through it ...
  PreconfiguredGet(target);
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // ... and HttpRequest without a proxy does not.
  EXPECT_EQ(HttpRequest(target.Address("/d")), BytesOf("direct"));
  EXPECT_EQ(proxy.Requests().size(), 1u);
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_EQ(target.Requests()[0].requestLine, "GET /d HTTP/1.1");
}

TEST(HttpRequestOnWine, ResponseHeadersAreTheRawBlock) {
  StubServer stub;
  StubAnswer small = AnswerBody(BytesOf("b"));
  small.extraHeaderLines = "X-Stub: one\r\n";
  StubAnswer large = AnswerBody(BytesOf("b"));
  large.extraHeaderLines = "X-Long: " + std::string(1100, 'L') + "\r\n";
  stub.Answer("/small", small);
  stub.Answer("/large", large);

  Text responseHeaders = "old";
  EXPECT_EQ(HttpRequest(stub.Address("/small"), nullptr, nullptr, nullptr, nullptr, &responseHeaders),
            BytesOf("b"));
  std::printf("--- response headers:\n%s---\n", responseHeaders.c_str());
  EXPECT_EQ(responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << responseHeaders;
  EXPECT_NE(responseHeaders.find("\r\nX-Stub: one\r\n"), Text::npos) << responseHeaders;
  EXPECT_EQ(responseHeaders.substr(responseHeaders.size() - 4), "\r\n\r\n");

  // Too long for the 1024-byte buffer: the query fails and leaves it as it was.
  HttpRequest(stub.Address("/large"), nullptr, nullptr, nullptr, nullptr, &responseHeaders);
  EXPECT_EQ(responseHeaders, Text(1024, ' '));
}

TEST(HttpRequestOnWine, MessagesWaitingAreDispatchedDuringTheExchange) {
  StubServer stub;
  stub.Answer("/m", AnswerBody(BytesOf("m")));
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its queue
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
  PostQuitMessage(3);
  EXPECT_EQ(HttpRequest(stub.Address("/m")), BytesOf("m"));
  // The thread message was taken; the quit is still there for the loop.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// The one test that waits out the 18-second receive time-out. Wine's read
// waits to fill its 512 bytes, so the read that times out is the one holding
// the last 88 bytes: it fails, and hands them over all the same.
TEST(HttpRequestOnWine, StalledAnswerEndsAtTheTimeOutWithWhatCame) {
  StubServer stub;
  stub.Answer("/stall", AnswerStalled(Bytes(900, 's'), 600, 30000));
  const ULONGLONG start = GetTickCount64();
  const Bytes got = HttpRequest(stub.Address("/stall"));
  const double seconds = static_cast<double>(GetTickCount64() - start) / 1000;
  std::printf("stalled answer ended after %.1f s with %u bytes\n", seconds, static_cast<unsigned>(got.size()));
  EXPECT_EQ(got, Bytes(600, 's'));
  EXPECT_GT(seconds, 15.0);
  EXPECT_LT(seconds, 28.0);
}

}  // namespace
