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

// What one exchange runs over: WinINet's functions, and the pump that keeps
// the calling thread's windows answering while it waits.
struct WinInetClient {
  const WinInetTable& functions;
  MessagePump dispatchWaitingMessages;
};

// The caller's request with its absent parts filled in. The method and the
// headers are the caller's own variables where given, as HttpRequest writes
// back into them.
struct RequestArguments {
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
Bytes ReadAnswer(const WinInetClient& client, InternetHandle request) {
  Bytes answer;
  Dword count = 1;
  while (count > 0) {
    std::array<std::uint8_t, ReadSize> piece{};
    client.dispatchWaitingMessages();
    count = 0;
    const bool read = client.functions.InternetReadFile(request, piece.data(), ReadSize, &count);
    count = std::min(count, ReadSize);
    answer.insert(answer.end(), piece.begin(), piece.begin() + count);
    if (!read) break;
  }
  return answer;
}

// A query that fails leaves the buffer as it was: 1024 spaces. The extra
// byte keeps the text terminated whatever the query wrote.
Text QueryResponseHeaders(const WinInetTable& wininet, InternetHandle request) {
  std::array<char, ResponseHeaderSize + 1> buffer;
  buffer.fill(' ');
  buffer.back() = '\0';
  Dword length = ResponseHeaderSize;
  wininet.HttpQueryInfoA(request, HttpQueryRawHeadersCrlf, buffer.data(), &length, nullptr);
  buffer.back() = '\0';
  return Text(buffer.data(), strnlen(buffer.data(), ResponseHeaderSize));
}

Bytes SendAndRead(const WinInetClient& client, const RequestArguments& call, InternetHandle request) {
  const WinInetTable& wininet = client.functions;
  for (Dword option : TimeoutOptions) {
    wininet.InternetSetOptionA(request, option, &TimeoutMilliseconds, sizeof TimeoutMilliseconds);
  }
  AppendDefaultHeaders(call.headers, call.address);
  const bool sendsBody = call.method != Get && !call.body.empty();
  if (sendsBody) AppendBodyHeaders(call.headers, call.body);
  wininet.HttpSendRequestA(request, call.headers.c_str(), static_cast<Dword>(call.headers.size()),
                           sendsBody ? call.body.data() : nullptr, sendsBody ? static_cast<Dword>(call.body.size()) : 0);
  Bytes answer = ReadAnswer(client, request);
  if (call.responseHeaders) *call.responseHeaders = QueryResponseHeaders(wininet, request);
  return answer;
}

// Each handle is closed by the routine that opened it, after its children:
// WinINet closes the children with their parent, so closing the parent
// first would leave the later closes acting on dead handles.
Bytes RequestOver(const WinInetClient& client, const RequestArguments& call, InternetHandle connection) {
  if (!IsPostMethod(call.method)) call.method = Get;
  InternetHandle request = client.functions.HttpOpenRequestA(connection, call.method.c_str(),
                                                             UrlPath(call.address).c_str(), HttpVersion, nullptr,
                                                             nullptr, InternetFlagReload, 0);
  if (!request) return {};
  Bytes answer = SendAndRead(client, call, request);
  client.functions.InternetCloseHandle(request);
  return answer;
}

Bytes ConnectOver(const WinInetClient& client, const RequestArguments& call, InternetHandle internet, int port) {
  InternetHandle connection = client.functions.InternetConnectA(internet, UrlHost(call.address).c_str(),
                                                                static_cast<std::uint16_t>(port), "", "",
                                                                InternetServiceHttp, 0, 0);
  if (!connection) return {};
  Bytes answer = RequestOver(client, call, connection);
  client.functions.InternetCloseHandle(connection);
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
  const WinInetClient client{wininet, dispatchWaitingMessages};
  const RequestArguments call{address, method ? *method : ownMethod, headers ? *headers : ownHeaders,
                              body ? *body : noBody, responseHeaders};

  const Text proxyList = proxy ? ProxyListPrefix + *proxy : Text();
  InternetHandle internet = wininet.InternetOpenA(UserAgent, proxy ? InternetOpenTypeProxy : InternetOpenTypeDirect,
                                                  proxyList.c_str(), "", 0);
  if (!internet) return {};
  Bytes answer = ConnectOver(client, call, internet, port);
  wininet.InternetCloseHandle(internet);
  return answer;
}
