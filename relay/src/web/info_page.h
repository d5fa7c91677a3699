// GET /<code>+: a link's page, readable without script, the page of a
// code that is not there, and of a request that is refused for now.
#pragma once

#include <chrono>
#include <string>

#include "core/refusal.h"
#include "service/link_details.h"

// Its times are shown, and its days were counted, at `zoneOffset` from UTC.
std::string RenderInfoPage(const LinkDetails& figures, std::chrono::minutes zoneOffset);

// Sent with status 404.
std::string RenderNotFoundPage();

// The page of `code`, a link whose end has come, sent with status 410.
std::string RenderExpiredPage(const std::string& code);

// The refusal's message as a page (the 404 page for a 404), sent with its
// status.
std::string RenderRefusalPage(const Refusal& refusal);
