/*
 * Turns a refusal into its metrics label in three steps, the first that answers winning: the
 * reason the refusal carries itself, then a table lookup by exact message text, then the HTTP
 * status. The table sends many messages to one label. Messages built with a figure in them match
 * no fixed text, so their status has to tell them apart.
 */
#include "core/refusal_reason.h"

#include <cstring>

#include "core/gbk_messages.h"

namespace {

// Both pointers are borrowed, from the message arrays and from string literals, which live as long
// as the program.
struct ReasonRule {
  const char* message;
  const char* reason;
};

// Searched from the top, so if two constants held the same bytes the earlier row would decide. A
// message with no row here falls through to the status and ends as "other" unless that is 429, 502
// or 504.
const ReasonRule ReasonRules[] = {
    {message::EmptyAddress, "bad_address"},
    {message::AddressTooLong, "bad_address"},
    {message::ControlCharacter, "bad_address"},
    {message::BadEncoding, "bad_address"},
    {message::BadScheme, "bad_address"},
    {message::MissingHost, "bad_address"},
    {message::BadHost, "bad_address"},
    {message::BadPort, "bad_address"},
    {message::Credentials, "bad_address"},
    {message::OwnDomain, "own_link"},
    {message::HostListed, "blocked"},
    {message::OtherShortener, "shortener"},
    {message::DnsblListed, "dnsbl"},
    {message::DnsblUnanswered, "dnsbl_unanswered"},
    {message::AddressBlocked, "blocked"},
    {message::LinkBlocked, "blocked"},
    {message::ReportRateLimited, "rate_limit"},
    {message::ReportMissingLink, "bad_form"},
    {message::ReportMissingReason, "bad_form"},
    {message::ReportTooLong, "bad_form"},
    {message::ReportUnknownLink, "not_found"},
    {message::ReportsUnavailable, "server_error"},
    {message::ReportControlCharacter, "bad_form"},
    {message::ReportsFull, "store_full"},
    {message::UnknownType, "bad_form"},
    {message::MissingUrl, "bad_form"},
    {message::MissingType, "bad_form"},
    {message::MalformedForm, "bad_form"},
    {message::NotForm, "bad_form"},
    {message::NoUrls, "bad_form"},
    {message::NotJson, "bad_form"},
    {message::NotJsonType, "bad_form"},
    {message::NotJsonObject, "bad_form"},
    {message::MissingUrls, "bad_form"},
    {message::UrlsNotList, "bad_form"},
    {message::TypeNotText, "bad_form"},
    {message::UrlEntryNotText, "bad_form"},
    {message::NameNotText, "bad_form"},
    {message::NameMalformed, "bad_name"},
    {message::NameTooShort, "bad_name"},
    {message::NameTooLong, "bad_name"},
    {message::NameReserved, "bad_name"},
    {message::NameTaken, "name_taken"},
    {message::NamesOff, "bad_name"},
    {message::NamesNotOffered, "bad_name"},
    {message::ExpiresMalformed, "bad_end"},
    {message::ExpiresPast, "bad_end"},
    {message::MaxVisitsMalformed, "bad_end"},
    {message::EndsNotOffered, "bad_end"},
    {message::LinkExpired, "expired"},
    {message::BadRequest, "bad_request"},
    {message::UnsupportedTransferCoding, "bad_request"},
    {message::BodyTooLarge, "too_large"},
    {message::HeaderTooLarge, "too_large"},
    {message::UriTooLong, "too_large"},
    {message::BatchTooLarge, "too_large"},
    {message::TooManyUrls, "too_large"},
    {message::RequestTimeout, "request_timeout"},
    {message::RateLimited, "rate_limit"},
    {message::NotFound, "not_found"},
    {message::MethodNotAllowed, "method_not_allowed"},
    {message::ServerError, "server_error"},
    {message::NoFreeCode, "server_error"},
    {message::ServerBusy, "busy"},
    {message::ServerStopping, "stopping"},
    {message::StorageFailed, "storage"},
    {message::StorageUnavailable, "storage"},
    {message::StoreFull, "store_full"},
    {message::UpstreamBadAnswer, "upstream"},
    {message::UpstreamTimeout, "upstream"},
    {message::UpstreamUnreachable, "upstream"},
    {message::UpstreamBusy, "upstream"},
};

}  // namespace

std::string RefusalReason(const Refusal& refusal) {
  if (!refusal.reason.empty()) return refusal.reason;
  // The table has to come before the status: a RateLimited message matches here as "rate_limit",
  // while a 429 that matches no row is counted as "quota".
  for (const ReasonRule& rule : ReasonRules) {
    // Compares the text, not the pointers, so a message copied into the refusal still matches its
    // constant.
    if (refusal.message == rule.message) return rule.reason;
  }
  // The messages made with figures in them.
  if (refusal.status == 429) return "quota";
  if (refusal.status == 502 || refusal.status == 504) return "upstream";
  return "other";
}
