// HttpRequest's algorithm over any WinINet table: the real DLL's in the
// program, a recording fake in the tests.
#pragma once

#include "http/wininet_table.h"
#include "text.h"

using MessagePump = void (*)();

// HttpRequest (http_request.h) over `wininet`, calling `dispatchWaitingMessages`
// before each read of the answer.
Bytes HttpExchange(const WinInetTable& wininet, MessagePump dispatchWaitingMessages, const Text& address,
                   Text* method, const Text* proxy, Text* headers, const Text* body, Text* responseHeaders);
