// The relay's HTTP face: which request goes where, and that every refusal
// is a one-line GBK text, never an empty body or an HTML page.
#pragma once

#include "rate_limiter.h"
#include "relay_http_server.h"
#include "relay_service.h"

// `limiter` may be null: no rate limit.
void InstallRoutes(RelayHttpServer& server, RelayService& service, RateLimiter* limiter);
