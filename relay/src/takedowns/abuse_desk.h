// Reports of abusive links from the public: checked, limited per client
// far below the posting rate, and kept for the operator, who lists them
// with `tessaro-relay reports` and closes them by blocking the link.
#pragma once

#include <string>
#include <string_view>

#include "core/failure_run_log.h"
#include "core/refusal.h"
#include "limits/rate_limiter.h"
#include "storage/link_store.h"
#include "storage/takedown_store.h"
#include "takedowns/creator_marker.h"
#include "takedowns/report_webhook.h"

struct ReportForm {
  std::string link;     // the short link, or its code
  std::string reason;   // what is wrong with it
  std::string contact;  // how to reach the reporter; may be empty
};

inline constexpr size_t MaxReportReasonBytes = 2000;
inline constexpr size_t MaxReportContactBytes = 200;
inline constexpr double ReportsPerHour = 20;
// Open reports kept as rows per link: enough to read what several
// people saw; the link's further reports are counted on the newest.
inline constexpr std::int64_t OpenReportsPerLink = 10;
inline constexpr std::uint64_t DefaultMaxOpenReports = 100000;

// The code that `link` names: a code alone, or the last part of a short
// link's path ("http://host/Abc1234", its page ".../Abc1234+"); "" when
// it names none.
std::string ReportedCode(std::string_view link);

// Whether `uri` may be given as the abuse contact: a mailto:, https: or
// tel: URI, printable ASCII without spaces, so that it is safe to show
// as a link.
bool IsContactUri(const std::string& uri);

class AbuseDesk {
 public:
  // `store` null: reports are refused (the relay has nowhere to keep
  // them). `senders`: how a client is named where the store counts its
  // reports, a keyed hash, so that no address is written down.
  // `contact`: the operator's abuse contact URI, "" for none. `maxOpen`:
  // open reports the store may hold, 0 for no cap.
  AbuseDesk(LinkStore& links, TakedownStore* store, CreatorMarker senders, std::string contact,
            std::uint64_t maxOpen = DefaultMaxOpenReports);

  // Stores `form` sent by `client` (its IP address); answers the code
  // reported, or why not: 429 over the client's hourly share (counted by
  // this relay for every attempt, and in the store for every report
  // taken), 400 for a form that lacks what is needed, holds too much or
  // holds controls or direction overrides, 404 for a code that names no
  // link, 507 when the store holds `maxOpen` open reports, 503 or 500
  // when the store fails.
  Checked<std::string> Report(const ReportForm& form, const std::string& client);

  const std::string& contact() const { return contact_; }
  // Posts each report taken to `webhook` too (null: to none).
  void TellTo(ReportWebhook* webhook) { webhook_ = webhook; }

 private:
  // A report taken: one log line, the count, and the webhook told.
  void Taken(const std::string& code, const std::string& reason, const std::string& contact);

  LinkStore& links_;
  TakedownStore* store_;
  CreatorMarker senders_;
  std::string contact_;
  ReportLimits limits_;
  RateLimiter limiter_;
  // A full disk, or the cap reached, is told once, then once a minute.
  FailureRunLog storeFailures_;
  FailureRunLog fullRefusals_;
  ReportWebhook* webhook_ = nullptr;
};
