// The client of the short-link relay.
#pragma once

#include "text.h"

// "http://" + the relay host + "/url.php"; the host is a build setting.
extern const Text RelayAddress;

// Posts the address and the service's type token to the relay and returns
// its answer up to the first zero byte; the empty text on any failure and
// for a service code without a row.
Text ShortenUrl(const Text& longUrl, int service);
