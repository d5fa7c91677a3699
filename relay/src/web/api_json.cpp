#include "web/api_json.h"

#include <boost/json.hpp>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "core/utc_time.h"
#include "core/utf8_repair.h"
#include "service/type_tokens.h"

namespace json = boost::json;

namespace {

// Stored text goes into JSON only as valid UTF-8, so the answer always
// parses.
json::string JsonText(std::string_view text) { return json::string(RepairUtf8(text)); }

}  // namespace

Checked<BatchRequest> ParseBatchJson(std::string_view body) {
  if (body.size() > MaxBatchBodyBytes) return Refusal{413, message::BatchTooLarge};
  // Strict JSON: no comments, no trailing commas, valid UTF-8, nested at
  // most 32 deep.
  boost::system::error_code error;
  const json::value value = json::parse(body, error);
  if (error) return Refusal{400, message::NotJson};
  const json::object* object = value.if_object();
  if (object == nullptr) return Refusal{400, message::NotJsonObject};

  const json::value* type = object->if_contains("type");
  if (type == nullptr) return Refusal{400, message::MissingType};
  if (!type->is_string()) return Refusal{400, message::TypeNotText};
  const json::value* urls = object->if_contains("urls");
  if (urls == nullptr) return Refusal{400, message::MissingUrls};
  if (!urls->is_array()) return Refusal{400, message::UrlsNotList};
  if (urls->get_array().size() > MaxBatchUrls) return Refusal{413, message::TooManyUrls};

  BatchRequest request{std::string(type->get_string()), {}};
  if (!IsTypeToken(request.type)) return Refusal{400, message::UnknownType};
  request.lines.reserve(urls->get_array().size());
  for (const json::value& entry : urls->get_array()) {
    if (entry.is_string()) {
      request.lines.push_back({std::string(entry.get_string()), ""});
      continue;
    }
    const json::object* line = entry.if_object();
    if (line == nullptr) return Refusal{400, message::UrlsNotList};
    const json::value* url = line->if_contains("url");
    if (url == nullptr || !url->is_string()) return Refusal{400, message::UrlEntryNotText};
    const json::value* alias = line->if_contains("alias");
    if (alias != nullptr && !alias->is_string()) return Refusal{400, message::NameNotText};
    request.lines.push_back({std::string(url->get_string()), alias != nullptr ? std::string(alias->get_string()) : ""});
  }
  return request;
}

std::string BatchAnswerJson(const std::vector<ShortenedLine>& lines, const std::string& batch) {
  json::array links;
  links.reserve(lines.size());
  for (const ShortenedLine& line : lines) {
    json::object entry;
    entry["url"] = JsonText(line.url);
    if (!line.name.empty()) entry["alias"] = JsonText(line.name);
    if (line.link.ok()) {
      entry["short"] = JsonText(line.link.value());
    } else {
      entry["error"] = RefusalText(line.link.refusal());
    }
    links.push_back(std::move(entry));
  }
  json::object answer{{"links", std::move(links)}};
  if (!batch.empty()) answer["batch"] = JsonText(batch);
  return json::serialize(answer);
}

std::string LinkJson(const LinkDetails& figures) {
  json::array daily;
  for (const DailyVisits& day : LastDays(figures.visits, figures.today)) {
    daily.push_back(json::object{{"day", FormatDay(day.day)}, {"visits", day.visits}});
  }
  // Members in the documented order (json::object keeps insertion order).
  json::object link;
  link["code"] = JsonText(figures.code);
  link["type"] = JsonText(figures.type);
  // A blocked link's address is shown to nobody.
  if (!figures.blockReason) link["address"] = JsonText(figures.address);
  link["created"] = FormatIsoTime(figures.created);
  link["visits"] = figures.visits.total;
  link["daily"] = std::move(daily);
  link["blocked"] = figures.blockReason.has_value();
  if (figures.blockReason) link["reason"] = JsonText(*figures.blockReason);
  return json::serialize(link);
}

std::string ErrorJson(const Refusal& refusal) {
  return json::serialize(json::object{{"error", RefusalText(refusal)}});
}
