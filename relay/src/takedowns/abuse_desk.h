// Reports of abusive links from the public: checked, limited per client
// far below the posting rate, and kept for the operator, who lists them
// with `tessaro-relay reports` and closes them by blocking the link.
#pragma once

#include <string>
#include <string_view>

#include "core/refusal.h"
#include "limits/rate_limiter.h"
#include "storage/link_store.h"
#include "storage/takedown_store.h"

struct ReportForm {
  std::string link;     // the short link, or its code
  std::string reason;   // what is wrong with it
  std::string contact;  // how to reach the reporter; may be empty
};

inline constexpr size_t MaxReportReasonBytes = 2000;
inline constexpr size_t MaxReportContactBytes = 200;
inline constexpr double ReportsPerHour = 20;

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
  // them). `contact`: the operator's abuse contact URI, "" for none.
  AbuseDesk(LinkStore& links, TakedownStore* store, std::string contact);

  // Stores `form` sent by `client` (its IP address); answers the code
  // reported, or why not: 429 over the client's hourly share, 400 for a
  // form that lacks what is needed or holds too much, 404 for a code
  // that names no link, 503 or 500 when the store fails.
  Checked<std::string> Report(const ReportForm& form, const std::string& client);

  const std::string& contact() const { return contact_; }

 private:
  LinkStore& links_;
  TakedownStore* store_;
  std::string contact_;
  RateLimiter limiter_;
};
