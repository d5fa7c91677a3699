#include "http/http_request.h"

#include "http/http_exchange.h"
#include "http/message_pump.h"
#include "http/wininet_library.h"

Bytes HttpRequest(const Text& address, Text* method, const Text* proxy, Text* headers, const Text* body,
                  Text* responseHeaders) {
  const WinInetTable* wininet = WinInet();
  if (!wininet) return {};
  return HttpExchange(*wininet, DispatchWaitingMessages, address, method, proxy, headers, body, responseHeaders);
}
