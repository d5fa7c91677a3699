/*
 * Takes abuse reports from the public through a chain of checks and hands those that pass to the
 * takedown store. Report is the way in: it spends the client's share, tests the text, gets the
 * code from ReportedCode, looks the link up and calls AddReport, whose outcome decides the answer.
 * Only a report stored or counted reaches Taken, which logs it and tells the webhook. The two
 * failure logs live across calls, so a run of trouble is followed over many requests.
 */
#include "takedowns/abuse_desk.h"

#include "metrics/relay_metrics.h"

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
    // The size test refuses a bare scheme, such as "mailto:" with nothing after it.
    return uri.starts_with(scheme) && uri.size() > scheme.size();
  });
  // Bytes from 0x80 up fail whether char is signed, when they are negative, or unsigned.
  const bool printable = std::all_of(uri.begin(), uri.end(), [](char c) { return c > ' ' && c < 0x7f; });
  return known && printable && uri.size() <= 512;
}

AbuseDesk::AbuseDesk(LinkStore& links, TakedownStore* store, CreatorMarker senders, std::string contact,
                     std::uint64_t maxOpen)
    : links_(links),
      store_(store),
      senders_(std::move(senders)),
      contact_(std::move(contact)),
      limits_{static_cast<std::int64_t>(ReportsPerHour), OpenReportsPerLink, static_cast<std::int64_t>(maxOpen)},
      limiter_(ReportsPerHour / 3600, ReportsPerHour),
      storeFailures_("cannot store reports", LogLine),
      fullRefusals_("reports refused", LogLine) {}

Checked<std::string> AbuseDesk::Report(const ReportForm& form, const std::string& client) {
  if (store_ == nullptr) return Refusal{503, message::ReportsUnavailable};
  // Every client is limited, those on loopback too: the program never
  // reports, so a loopback client is a proxy's many users.
  const std::string clientKey = ClientKey(client);
  // Spent before the form is looked at, so malformed attempts use up the share too; the wait told
  // is 3600 / 20 = 180 seconds.
  if (!limiter_.Allow(clientKey, RateLimiter::Clock::now())) {
    return Refusal{429, message::ReportRateLimited, 3600 / static_cast<int>(ReportsPerHour)};
  }
  if (TrimWhiteSpace(form.link).empty()) return Refusal{400, message::ReportMissingLink};
  // The form's text box sends its line breaks: they become spaces, as the
  // operator reads a report on one line.
  const std::string reason = OneLine(std::string(TrimWhiteSpace(form.reason)));
  // May be empty, and is trimmed but not flattened as the reason is: a line break inside it is
  // left for IsPlainLine to judge.
  const std::string_view contact = TrimWhiteSpace(form.contact);
  if (reason.empty()) return Refusal{400, message::ReportMissingReason};
  if (!IsFitText(reason, MaxReportReasonBytes) || !IsFitText(contact, MaxReportContactBytes)) {
    return Refusal{400, message::ReportTooLong};
  }
  if (!IsPlainLine(reason) || !IsPlainLine(contact)) return Refusal{400, message::ReportControlCharacter};
  const std::string code = ReportedCode(form.link);
  if (code.empty()) return Refusal{404, message::ReportUnknownLink};
  const auto now = FailureRunLog::Clock::now();
  try {
    if (!links_.FindLink(code)) return Refusal{404, message::ReportUnknownLink};
    const ReportReceipt receipt =
        store_->AddReport({code, reason, std::string(contact), senders_.MarkOf(clientKey)}, limits_);
    // The store answered, even if with a refusal, so a run of store failures is over.
    storeFailures_.Ended(now);
    switch (receipt.outcome) {
      case ReportReceipt::Outcome::SenderLimited:
        return Refusal{429, message::ReportRateLimited, static_cast<int>(receipt.retryAfterSeconds)};
      case ReportReceipt::Outcome::Full:
        fullRefusals_.Occurred("the database holds " + std::to_string(limits_.openInAll) +
                                   " open reports (--max-reports), new ones get 507",
                               now);
        return Refusal{507, message::ReportsFull};
      case ReportReceipt::Outcome::Stored:
      case ReportReceipt::Outcome::Counted:
        break;
    }
    // Only a report that was taken gets here and ends a run of full refusals; a sender over its
    // limit returns above and leaves the run as it was.
    fullRefusals_.Ended(now);
    Taken(code, reason, std::string(contact));
    return code;
  } catch (const StorageError& error) {
    storeFailures_.Occurred(OneLine(error.what()), now);
    return StorageRefusal(error);
  }
}

void AbuseDesk::Taken(const std::string& code, const std::string& reason, const std::string& contact) {
  // The code alone: the reason and the contact are the reporter's.
  LogLine("abuse report of " + code + " taken");
  Metrics().reports.Add({});
  if (webhook_ != nullptr) {
    webhook_->Tell({code, reason, contact, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())});
  }
}
