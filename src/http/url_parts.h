// Cutting a request address into what the connection needs. Nothing is
// validated: every text yields a host, a port and a path.
#pragma once

#include "text.h"

// The host name, lower-cased, without the port.
Text UrlHost(const Text& address);

// The port number, 80 when the address names none. A port text that is not a
// number reads as 0; one beyond the int range is clamped to it.
int UrlPort(const Text& address);

// From the first "/" at or after the host to the end, "/" when there is none.
Text UrlPath(const Text& address);
