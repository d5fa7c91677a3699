// The relay's routes as one table: which path names which route, the
// methods each takes, what a post to it must send and how much, the form
// its refusals take, and the name the access log and the metrics give it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Resource {
  Shorten,
  Health,
  Metrics,
  Link,
  Static,
  BulkPage,
  InfoPage,
  QrCode,
  Batch,
  LinkApi,
  BatchPage,
  BatchCsv,
  ReportPage,
  ReportApi,
  SecurityTxt,
  UnknownApi,
  Unknown
};

// How a route answers a refusal: the program's GBK line; that line, but a
// page for a browser that opens a link not there or gone; a page; JSON.
enum class RefusalShape { Line, LineOrBrowserPage, Page, Json };

// What a post to a route must send, and how much of it.
struct PostRule {
  std::string_view mediaType;
  const char* wrongType;  // the refusal's message for another type
  size_t bodyLimit;
  const char* tooLarge;  // the refusal's message for a larger body
};

struct RouteRule {
  Resource resource;
  std::vector<std::string_view> methods;  // HEAD is answered as GET without the body
  const char* allow;
  RefusalShape refusalShape;
  const char* name;  // what the access log and the metrics call it
  std::optional<PostRule> post;
};

const RouteRule& RuleOf(Resource resource);

// Whether `resource` takes `method`.
bool TakesMethod(const RouteRule& rule, std::string_view method);

struct Route {
  Resource resource;
  std::string code;  // of a link, its page, its QR code or its JSON; a batch's id as the path has it
};

// Where the admin listener keeps its pages: "/admin" and every path under
// "/admin/". The public listener never answers them (404, as any unknown
// path), whatever link a code or a name might make of them.
inline constexpr std::string_view AdminPathRoot = "/admin";

bool IsAdminPath(std::string_view path);

// The route of a request's path (its target without the query).
Route RouteOf(std::string_view path);
