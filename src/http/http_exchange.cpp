#include "http/http_exchange.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "http/request_headers.h"
#include "http/url_parts.h"

namespace {

constexpr char UserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char ProxyListPrefix[] = "http=";
constexpr char HttpVersion[] = "HTTP/1.1";
constexpr char Get[] = "GET";
constexpr Dword TimeoutMilliseconds = 18000;
constexpr Dword TimeoutOptions[] = {InternetOptionConnectTimeout, InternetOptionReceiveTimeout,
                                    InternetOptionSendTimeout};
constexpr Dword ReadSize = 512;
constexpr Dword ResponseHeaderSize = 1024;
constexpr int HighestPort = 65535;

struct Exchange {
  const WinInetTable& wininet;
  MessagePump dispatchWaitingMessages;
  const Text& address;
  Text& method;
  Text& headers;
  const Text& body;
  Text* responseHeaders;
};

// Reads until a read delivers nothing or fails. A read that times out
// fails but still hands over the bytes that came before the time-out (Wine
// does so), and those belong to the answer. The count is cleared before each
// read so a failing read cannot leave the previous count standing.
Bytes ReadAnswer(const Exchange& x, InternetHandle request) {
  Bytes answer;
  Dword count = 1;
  while (count > 0) {
    std::array<std::uint8_t, ReadSize> piece{};
    x.dispatchWaitingMessages();
    count = 0;
    const bool read = x.wininet.InternetReadFile(request, piece.data(), ReadSize, &count);
    count = std::min(count, ReadSize);
    answer.insert(answer.end(), piece.begin(), piece.begin() + count);
    if (!read) break;
  }
  return answer;
}

// A query that fails leaves the buffer as it was: 1024 spaces. The extra
// byte keeps the text terminated whatever the query wrote.
Text QueryResponseHeaders(const Exchange& x, InternetHandle request) {
  std::array<char, ResponseHeaderSize + 1> buffer;
  buffer.fill(' ');
  buffer.back() = '\0';
  Dword length = ResponseHeaderSize;
  x.wininet.HttpQueryInfoA(request, HttpQueryRawHeadersCrlf, buffer.data(), &length, nullptr);
  buffer.back() = '\0';
  return Text(buffer.data(), strnlen(buffer.data(), ResponseHeaderSize));
}

Bytes SendAndRead(const Exchange& x, InternetHandle request) {
  for (Dword option : TimeoutOptions) {
    x.wininet.InternetSetOptionA(request, option, &TimeoutMilliseconds, sizeof TimeoutMilliseconds);
  }
  AppendDefaultHeaders(x.headers, x.address);
  const bool sendsBody = x.method != Get && !x.body.empty();
  if (sendsBody) AppendBodyHeaders(x.headers, x.body);
  x.wininet.HttpSendRequestA(request, x.headers.c_str(), static_cast<Dword>(x.headers.size()),
                             sendsBody ? x.body.data() : nullptr, sendsBody ? static_cast<Dword>(x.body.size()) : 0);
  Bytes answer = ReadAnswer(x, request);
  if (x.responseHeaders) *x.responseHeaders = QueryResponseHeaders(x, request);
  return answer;
}

// Each handle is closed by the routine that opened it, after its children:
// WinINet closes the children with their parent, so closing the parent
// first would leave the later closes acting on dead handles.
Bytes RequestOver(const Exchange& x, InternetHandle connection) {
  if (!IsPostMethod(x.method)) x.method = Get;
  InternetHandle request = x.wininet.HttpOpenRequestA(connection, x.method.c_str(), UrlPath(x.address).c_str(),
                                                      HttpVersion, nullptr, nullptr, InternetFlagReload, 0);
  if (!request) return {};
  Bytes answer = SendAndRead(x, request);
  x.wininet.InternetCloseHandle(request);
  return answer;
}

Bytes ConnectOver(const Exchange& x, InternetHandle internet, int port) {
  InternetHandle connection = x.wininet.InternetConnectA(internet, UrlHost(x.address).c_str(),
                                                         static_cast<std::uint16_t>(port), "", "",
                                                         InternetServiceHttp, 0, 0);
  if (!connection) return {};
  Bytes answer = RequestOver(x, connection);
  x.wininet.InternetCloseHandle(connection);
  return answer;
}

}  // namespace

Bytes HttpExchange(const WinInetTable& wininet, MessagePump dispatchWaitingMessages, const Text& address,
                   Text* method, const Text* proxy, Text* headers, const Text* body, Text* responseHeaders) {
  // The port parameter is 16 bits wide: anything outside would quietly
  // become some other port, so such an address reaches nobody.
  const int port = UrlPort(address);
  if (port < 0 || port > HighestPort) return {};

  Text ownMethod, ownHeaders;
  const Text noBody;
  const Exchange x{wininet, dispatchWaitingMessages, address, method ? *method : ownMethod,
                   headers ? *headers : ownHeaders, body ? *body : noBody, responseHeaders};

  const Text proxyList = proxy ? ProxyListPrefix + *proxy : Text();
  InternetHandle internet = wininet.InternetOpenA(UserAgent, proxy ? InternetOpenTypeProxy : InternetOpenTypeDirect,
                                                  proxyList.c_str(), "", 0);
  if (!internet) return {};
  Bytes answer = ConnectOver(x, internet, port);
  wininet.InternetCloseHandle(internet);
  return answer;
}
