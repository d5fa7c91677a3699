// The answers that browsers and scripts get from the pages and the JSON
// API: each with the security headers, refusals as a page or as JSON with
// their Retry-After, never as the program's GBK line.
#pragma once

#include <string>
#include <string_view>

#include "core/refusal.h"
#include "http/http_answer.h"
#include "web/bulk_page.h"
#include "web/takedown_pages.h"

// `body` of `contentType` with `status` and the security headers.
HttpAnswer PageAnswer(int status, std::string_view contentType, std::string body);

HttpAnswer HtmlAnswer(int status, std::string html);
HttpAnswer JsonAnswer(int status, std::string json);

// The bulk page showing `view`, with the status of its refusal if it has
// one (200 otherwise).
HttpAnswer BulkPageAnswer(const BulkPageView& view);

// `refusal` as a page (the 404 page for a 404).
HttpAnswer RefusalPageAnswer(const Refusal& refusal);
// `refusal` as {"error": "<message>"}.
HttpAnswer JsonRefusalAnswer(const Refusal& refusal);

// The report page showing `view`, with the status of its refusal if it
// has one (200 otherwise).
HttpAnswer ReportPageAnswer(const ReportPageView& view);
