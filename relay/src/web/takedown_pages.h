// The pages of taking links down: what a blocked link shows a browser,
// a blocked link's own page, the form for reporting abuse, and the
// security.txt that names the operator's abuse contact.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/refusal.h"
#include "service/link_details.h"

// The page a browser gets with the 410 of a blocked link: never its
// address, nor a link to it. `reason` may be empty.
std::string RenderBlockedPage(const std::string& reason);

// GET /<code>+ of a blocked link: its details without the address, its
// time at `zoneOffset` from UTC.
std::string RenderBlockedInfoPage(const LinkDetails& figures, std::chrono::minutes zoneOffset);

struct ReportPageView {
  // What the form holds, as sent (or the link to report, given in the
  // query).
  std::string link;
  std::string reason;
  std::string contact;
  std::optional<Refusal> refusal;  // why the report was not taken
  bool received = false;           // the report was stored
  std::string operatorContact;     // the abuse contact URI, "" for none
};

std::string RenderReportPage(const ReportPageView& view);

// /.well-known/security.txt naming `contact`, valid for half a year from
// `now`.
std::string SecurityTxt(const std::string& contact, std::chrono::system_clock::time_point now);
