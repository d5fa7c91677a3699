// Every line a user can see in place of a short link, as GBK bytes: the
// program shows them on a Chinese Windows desktop as they come.
#pragma once

#include <string>
#include <vector>

namespace message {

// The address itself.
extern const char EmptyAddress[];
extern const char AddressTooLong[];
extern const char ControlCharacter[];
extern const char BadEncoding[];
extern const char BadScheme[];
extern const char MissingHost[];
extern const char BadHost[];
extern const char BadPort[];
extern const char Credentials[];
extern const char OwnDomain[];
extern const char HostListed[];
extern const char OtherShortener[];
extern const char DnsblListed[];
extern const char DnsblUnanswered[];
extern const char AddressBlocked[];

// The form around it.
extern const char UnknownType[];
extern const char MissingUrl[];
extern const char MissingType[];
extern const char MalformedForm[];
extern const char NotForm[];

// HTTP limits and routing.
extern const char BadRequest[];
extern const char BodyTooLarge[];
extern const char HeaderTooLarge[];
extern const char UriTooLong[];
extern const char RequestTimeout[];
extern const char RateLimited[];
// "new links have reached the hourly limit, try again in <minutes> minutes"
std::string QuotaReached(long minutes);
extern const char NotFound[];
extern const char LinkBlocked[];
extern const char MethodNotAllowed[];
extern const char ServerError[];
extern const char UnsupportedTransferCoding[];
extern const char ServerBusy[];
extern const char ServerStopping[];
extern const char CrossSitePost[];

// Reports of abuse.
extern const char ReportRateLimited[];
extern const char ReportMissingLink[];
extern const char ReportMissingReason[];
extern const char ReportTooLong[];
extern const char ReportUnknownLink[];
extern const char ReportsUnavailable[];
extern const char ReportControlCharacter[];
extern const char ReportsFull[];

// Where the links come from.
extern const char StorageFailed[];
extern const char StorageUnavailable[];
extern const char NoFreeCode[];
extern const char StoreFull[];
// "the upstream failed (HTTP <status>)"
std::string UpstreamStatus(long status);
extern const char UpstreamBadAnswer[];
extern const char UpstreamTimeout[];
extern const char UpstreamUnreachable[];
extern const char UpstreamBusy[];

// Batch requests (the bulk page's form and /api/batch); pages and JSON
// show them in UTF-8 (gbk_to_utf8.h).
extern const char BatchTooLarge[];
extern const char TooManyUrls[];
extern const char NoUrls[];
extern const char NotJson[];
extern const char NotJsonType[];
extern const char NotJsonObject[];
extern const char MissingUrls[];
extern const char UrlsNotList[];
extern const char TypeNotText[];
extern const char UrlEntryNotText[];
extern const char NameNotText[];

// Names chosen for links, on the pages and the API.
extern const char NameMalformed[];
extern const char NameTooShort[];
extern const char NameTooLong[];
extern const char NameReserved[];
extern const char NameTaken[];
extern const char NamesOff[];
extern const char NamesNotOffered[];

// Links that end, on the pages and the API, and the answer of a link
// whose end has come.
extern const char ExpiresMalformed[];
extern const char ExpiresPast[];
// "the validity may be at most <days> days"
std::string ExpiresBeyondLimit(long days);
extern const char MaxVisitsMalformed[];
extern const char EndsNotOffered[];
extern const char LinkExpired[];

// Every line that a post to /url.php can be answered with, the longest
// form of each (an hour's quota, a three-digit status): the program shows
// each in its output box, 210 pixels wide, and a line that wraps there
// puts the two boxes out of step, so each must fit one line of it (the
// Windows tests measure them in the box's own font). A new line that the
// post can answer belongs here.
std::vector<std::string> PostAnswerLines();

}  // namespace message
