// The rules that turn a caller's method and header lines into what is sent.
#pragma once

#include "text.h"

// Whether `method` is "POST" in any letter case; every other method is sent
// as "GET".
bool IsPostMethod(const Text& method);

// Appends each default line (Accept, Referer: `address`, Accept-Language)
// whose key does not occur anywhere in `headers`, in any ASCII case.
void AppendDefaultHeaders(Text& headers, const Text& address);

// Appends the form's Content-Type line and the Content-Length of `body` in
// bytes, whatever `headers` already holds.
void AppendBodyHeaders(Text& headers, const Text& body);
