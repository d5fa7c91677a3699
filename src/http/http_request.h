// One complete HTTP exchange through WinINet.
#pragma once

#include "text.h"

// Sends one request to `address` and returns the body of the answer byte for
// byte, whatever its status; the empty buffer when nothing was received or
// on any failure. Optional parameters are absent when null:
//   method           in/out: becomes "GET" unless it reads "POST" in any case
//   proxy            an HTTP proxy "host:port"; absent means a direct connection
//   headers          in/out: extra header lines (each ending in CR LF); on
//                    return it holds the whole header block that was sent
//   body             sent only when the method is not "GET"
//   responseHeaders  out: the raw header block of the answer
Bytes HttpRequest(const Text& address, Text* method = nullptr, const Text* proxy = nullptr,
                  Text* headers = nullptr, const Text* body = nullptr, Text* responseHeaders = nullptr);
