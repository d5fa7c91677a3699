// The relay's HTTP face: which request goes where, and that every refusal
// is a one-line GBK text, never an empty body or an HTML page.
#pragma once

#include "relay_http_server.h"
#include "relay_service.h"

void InstallRoutes(RelayHttpServer& server, RelayService& service);
