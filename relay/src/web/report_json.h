// POST /api/report: {"link", "reason", "contact"} in, {"reported"} out.
#pragma once

#include <string>
#include <string_view>

#include "core/refusal.h"
#include "takedowns/abuse_desk.h"

// The report in `body`; "contact" may be missing. Refuses JSON that is
// no object or whose members are not texts.
Checked<ReportForm> ParseReportJson(std::string_view body);

// {"reported": "<code>"}.
std::string ReportedJson(const std::string& code);
