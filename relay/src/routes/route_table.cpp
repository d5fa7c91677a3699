/*
 * Turns a request path into a resource, with any code or batch id cut out of it, and holds the
 * constant table that gives each resource its methods, its form of refusal and what a post must
 * send. A caller goes from the path to RouteOf, from its resource to RuleOf, and from that rule to
 * TakesMethod. RouteOf takes the first test that matches, so exact paths and reserved prefixes
 * stand ahead of the shapes that a link code can take.
 */
#include "routes/route_table.h"

#include <algorithm>
#include <iterator>

#include "core/gbk_messages.h"
#include "http/request_framing.h"
#include "service/batch.h"
#include "service/code_minting.h"
#include "web/static_files.h"

namespace {

constexpr std::string_view FormMediaType = "application/x-www-form-urlencoded";
constexpr std::string_view JsonMediaType = "application/json";
constexpr std::string_view LinkApiPrefix = "/api/links/";
// A code's QR code: a dot is no character of any code, so no link can
// ever be served at this path.
constexpr std::string_view QrCodeSuffix = ".svg";
// A batch's page and its CSV. Every path under it is theirs, malformed ids
// too, so that a guess costs the guesser's rate whatever it looks like.
constexpr std::string_view BatchPrefix = "/b/";
constexpr std::string_view CsvSuffix = ".csv";

// The post rules stand above the table because its rows copy them, and objects in one file are
// initialised from top to bottom.
const PostRule FormPost{FormMediaType, message::NotForm, MaxBodyBytes, message::BodyTooLarge};
const PostRule FormBatchPost{FormMediaType, message::NotForm, MaxBatchBodyBytes, message::BatchTooLarge};
const PostRule JsonBatchPost{JsonMediaType, message::NotJsonType, MaxBatchBodyBytes, message::BatchTooLarge};
const PostRule JsonPost{JsonMediaType, message::NotJsonType, MaxBodyBytes, message::BodyTooLarge};

// One row for each Resource. The Allow text repeats the list of methods, so the two change
// together, and a row has a post rule exactly when it takes POST. The two unknown resources list
// no method, so TakesMethod is false for them whatever the request sends.
const RouteRule Rules[] = {
    {Resource::Shorten, {"POST"}, "POST", RefusalShape::Line, "shorten", FormPost},
    {Resource::Health, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "health", std::nullopt},
    {Resource::Metrics, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "metrics", std::nullopt},
    {Resource::Link, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::LineOrBrowserPage, "redirect", std::nullopt},
    {Resource::Static, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "static", std::nullopt},
    {Resource::BulkPage, {"GET", "HEAD", "POST"}, "GET, HEAD, POST", RefusalShape::Page, "bulk_page", FormBatchPost},
    {Resource::InfoPage, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Page, "info_page", std::nullopt},
    {Resource::QrCode, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Page, "qr_code", std::nullopt},
    {Resource::Batch, {"POST"}, "POST", RefusalShape::Json, "batch", JsonBatchPost},
    {Resource::LinkApi, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Json, "link_api", std::nullopt},
    // Refused as an unknown path is, so that no answer tells a batch apart.
    {Resource::BatchPage, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::LineOrBrowserPage, "batch_page", std::nullopt},
    {Resource::BatchCsv, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::LineOrBrowserPage, "batch_csv", std::nullopt},
    {Resource::ReportPage, {"GET", "HEAD", "POST"}, "GET, HEAD, POST", RefusalShape::Page, "report_page", FormPost},
    {Resource::ReportApi, {"POST"}, "POST", RefusalShape::Json, "report_api", JsonPost},
    {Resource::SecurityTxt, {"GET", "HEAD"}, "GET, HEAD", RefusalShape::Line, "security_txt", std::nullopt},
    {Resource::UnknownApi, {}, "", RefusalShape::Json, "unknown_api", std::nullopt},
    {Resource::Unknown, {}, "", RefusalShape::LineOrBrowserPage, "unknown", std::nullopt},
};

}  // namespace

// Each Resource needs its row in the table, because the search result is dereferenced as it comes:
// a new enumerator and its row belong in the same change.
const RouteRule& RuleOf(Resource resource) {
  return *std::find_if(std::begin(Rules), std::end(Rules),
                       [resource](const RouteRule& rule) { return rule.resource == resource; });
}

// The comparison is exact, so "get" is not taken where "GET" is.
bool TakesMethod(const RouteRule& rule, std::string_view method) {
  return std::find(rule.methods.begin(), rule.methods.end(), method) != rule.methods.end();
}

// "/admin" and "/admin/x" match, "/administer" does not. The size is compared first, so the index
// is read only when a character follows the root.
bool IsAdminPath(std::string_view path) {
  return path.starts_with(AdminPathRoot) && (path.size() == AdminPathRoot.size() || path[AdminPathRoot.size()] == '/');
}

Route RouteOf(std::string_view path) {
  // Stays first, so that no later test, for a static file or for a code, can claim an admin path.
  if (IsAdminPath(path)) return {Resource::Unknown, ""};
  if (path == "/url.php") return {Resource::Shorten, ""};
  if (path == "/healthz") return {Resource::Health, ""};
  if (path == "/metrics") return {Resource::Metrics, ""};
  if (path == "/") return {Resource::BulkPage, ""};
  if (path == "/api/batch") return {Resource::Batch, ""};
  if (path == "/api/report") return {Resource::ReportApi, ""};
  if (path == "/report") return {Resource::ReportPage, ""};
  if (path == "/.well-known/security.txt") return {Resource::SecurityTxt, ""};
  // Must precede the test for "/api/" below, which would take these paths too. When the rest is no
  // code, the path falls through to that test and is refused as JSON.
  if (path.starts_with(LinkApiPrefix) && IsCode(path.substr(LinkApiPrefix.size()))) {
    return {Resource::LinkApi, std::string(path.substr(LinkApiPrefix.size()))};
  }
  if (path == "/api" || path.starts_with("/api/")) return {Resource::UnknownApi, ""};
  // The id is passed on unchecked: "/b/x1.csv" gives BatchCsv with "x1", and "/b/" gives BatchPage
  // with an empty id.
  if (path.starts_with(BatchPrefix)) {
    const std::string_view id = path.substr(BatchPrefix.size());
    if (id.ends_with(CsvSuffix)) return {Resource::BatchCsv, std::string(id.substr(0, id.size() - CsvSuffix.size()))};
    return {Resource::BatchPage, std::string(id)};
  }
  // Ahead of the code tests, so a static file wins over a link whose path is spelled the same.
  if (FindStaticFile(path)) return {Resource::Static, ""};
  // Keeps substr(1) below from throwing on an empty path.
  if (!path.starts_with('/')) return {Resource::Unknown, ""};
  const std::string_view rest = path.substr(1);
  // "/abc+" is the info page of "abc", provided that IsCode accepts "abc".
  if (rest.ends_with('+') && IsCode(rest.substr(0, rest.size() - 1))) {
    return {Resource::InfoPage, std::string(rest.substr(0, rest.size() - 1))};
  }
  if (rest.ends_with(QrCodeSuffix) && IsCode(rest.substr(0, rest.size() - QrCodeSuffix.size()))) {
    return {Resource::QrCode, std::string(rest.substr(0, rest.size() - QrCodeSuffix.size()))};
  }
  // Only the form of the code is judged here, not whether such a link exists.
  if (IsCode(rest)) return {Resource::Link, std::string(rest)};
  return {Resource::Unknown, ""};
}
