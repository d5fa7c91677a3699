#include "takedowns/abuse_desk.h"

#include <algorithm>

#include "addresses/client_key.h"
#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "core/utf8_text.h"
#include "storage/link_code.h"
#include "storage/storage_refusal.h"

namespace {

constexpr std::string_view ContactSchemes[] = {"mailto:", "https://", "tel:"};

bool IsFitText(std::string_view text, size_t limit) {
  return text.size() <= limit && IsValidUtf8(text);
}

}  // namespace

std::string ReportedCode(std::string_view link) {
  link = TrimWhiteSpace(link);
  link = link.substr(0, link.find_first_of("?#"));
  if (link.ends_with('+')) link.remove_suffix(1);
  if (const size_t slash = link.rfind('/'); slash != std::string_view::npos) link.remove_prefix(slash + 1);
  return IsCode(link) ? std::string(link) : "";
}

bool IsContactUri(const std::string& uri) {
  const bool known = std::any_of(std::begin(ContactSchemes), std::end(ContactSchemes), [&uri](std::string_view scheme) {
    return uri.starts_with(scheme) && uri.size() > scheme.size();
  });
  const bool printable = std::all_of(uri.begin(), uri.end(), [](char c) { return c > ' ' && c < 0x7f; });
  return known && printable && uri.size() <= 512;
}

AbuseDesk::AbuseDesk(LinkStore& links, TakedownStore* store, std::string contact)
    : links_(links), store_(store), contact_(std::move(contact)), limiter_(ReportsPerHour / 3600, ReportsPerHour) {}

Checked<std::string> AbuseDesk::Report(const ReportForm& form, const std::string& client) {
  if (store_ == nullptr) return Refusal{503, message::ReportsUnavailable};
  // Every client is limited, those on loopback too: the program never
  // reports, so a loopback client is a proxy's many users.
  if (!limiter_.Allow(ClientKey(client), RateLimiter::Clock::now())) {
    return Refusal{429, message::ReportRateLimited, 3600 / static_cast<int>(ReportsPerHour)};
  }
  if (TrimWhiteSpace(form.link).empty()) return Refusal{400, message::ReportMissingLink};
  const std::string_view reason = TrimWhiteSpace(form.reason);
  const std::string_view contact = TrimWhiteSpace(form.contact);
  if (reason.empty()) return Refusal{400, message::ReportMissingReason};
  if (!IsFitText(reason, MaxReportReasonBytes) || !IsFitText(contact, MaxReportContactBytes)) {
    return Refusal{400, message::ReportTooLong};
  }
  const std::string code = ReportedCode(form.link);
  if (code.empty()) return Refusal{404, message::ReportUnknownLink};
  try {
    if (!links_.FindLink(code)) return Refusal{404, message::ReportUnknownLink};
    store_->AddReport(code, std::string(reason), std::string(contact));
    return code;
  } catch (const StorageError& error) {
    LogLine(std::string("cannot store a report: ") + OneLine(error.what()));
    return StorageRefusal(error);
  }
}
