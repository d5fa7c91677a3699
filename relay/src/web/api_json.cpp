/*
 * Turns a batch request's JSON into a BatchRequest, and results, link details and refusals into
 * JSON answers. ParseBatchJson checks the body from the outside in: size, syntax, type, list, the
 * batch's end, then entry by entry. A wrong shape refuses the whole batch, while a malformed end
 * on a line is kept on that line. On the way out, the text of links and batches passes through
 * JsonText, and optional members are left out instead of being null.
 */
#include "web/api_json.h"

#include <boost/json.hpp>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "core/utc_time.h"
#include "core/utf8_repair.h"
#include "core/utf8_text.h"
#include "service/type_tokens.h"

namespace json = boost::json;

namespace {

// Stored text goes into JSON only as valid UTF-8, so the answer always
// parses.
json::string JsonText(std::string_view text) { return json::string(RepairUtf8(text)); }

}  // namespace

namespace {

// "expires" of a batch or a line into `wish`: a number of days, or a text
// (days or a time); its refusal otherwise.
std::optional<Refusal> ReadExpiresValue(const json::value& value, std::chrono::minutes zoneOffset, EndWish& wish) {
  if (const json::string* text = value.if_string()) {
    // A member that is there but blank is refused before ReadExpires sees it.
    if (TrimWhiteSpace(*text).empty()) return Refusal{400, message::ExpiresMalformed};
    return ReadExpires(*text, zoneOffset, wish);
  }
  // Whole and fractional numbers both arrive as double: 7 and 7.0 are the same wish.
  if (value.is_number()) return ReadExpiresDays(value.to_number<double>(), wish);
  return Refusal{400, message::ExpiresMalformed};
}

std::optional<Refusal> ReadMaxVisitsValue(const json::value& value, EndWish& wish) {
  // The parser stores 5 as an int64 but 5.0 and 5e0 as doubles, so those are refused, and so are
  // integers beyond the signed 64-bit range. The bounds are checked before the value is narrowed
  // to 32 bits.
  const std::int64_t* number = value.if_int64();
  if (number == nullptr || *number < MinMaxVisits || *number > MaxMaxVisits) {
    return Refusal{400, message::MaxVisitsMalformed};
  }
  wish.maxVisits = static_cast<std::uint32_t>(*number);
  return std::nullopt;
}

// The end that the "expires" and "max_visits" members of `object` ask for.
std::optional<Refusal> ReadEndWish(const json::object& object, std::chrono::minutes zoneOffset, EndWish& wish) {
  // if_contains finds a member whose value is null too, so "expires": null is refused, not taken
  // as absent.
  if (const json::value* expires = object.if_contains("expires")) {
    if (auto refused = ReadExpiresValue(*expires, zoneOffset, wish)) return refused;
  }
  // A refusal here leaves an "expires" already read in `wish`.
  if (const json::value* maxVisits = object.if_contains("max_visits")) {
    if (auto refused = ReadMaxVisitsValue(*maxVisits, wish)) return refused;
  }
  return std::nullopt;
}

}  // namespace

Checked<BatchRequest> ParseBatchJson(std::string_view body, std::chrono::minutes zoneOffset) {
  // Measured first, so that an oversized body costs no parse.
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
  // Checked before any entry is copied; one URL too many refuses them all.
  if (urls->get_array().size() > MaxBatchUrls) return Refusal{413, message::TooManyUrls};

  BatchRequest request{std::string(type->get_string()), {}};
  if (!IsTypeToken(request.type)) return Refusal{400, message::UnknownType};
  // The batch's end, refused whole when malformed; a line's, that line's.
  EndWish batchEnd;
  if (auto refused = ReadEndWish(*object, zoneOffset, batchEnd)) return *refused;
  request.lines.reserve(urls->get_array().size());
  for (const json::value& entry : urls->get_array()) {
    if (entry.is_string()) {
      // A bare string has no alias and no end of its own, so it takes the batch's.
      request.lines.push_back({std::string(entry.get_string()), "", batchEnd});
      continue;
    }
    const json::object* line = entry.if_object();
    if (line == nullptr) return Refusal{400, message::UrlsNotList};
    const json::value* url = line->if_contains("url");
    if (url == nullptr || !url->is_string()) return Refusal{400, message::UrlEntryNotText};
    const json::value* alias = line->if_contains("alias");
    // As with "expires", a null alias is present and refused; an absent one becomes the empty
    // name.
    if (alias != nullptr && !alias->is_string()) return Refusal{400, message::NameNotText};
    BatchLine& added = request.lines.emplace_back(
        BatchLine{std::string(url->get_string()), alias != nullptr ? std::string(alias->get_string()) : ""});
    // Starts empty for each line, so nothing carries over from the line before.
    EndWish lineEnd;
    added.refused = ReadEndWish(*line, zoneOffset, lineEnd);
    added.end = OverBatch(lineEnd, batchEnd);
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
    // An entry has either "short" or "error", so a client can tell a line's outcome by which is
    // there.
    if (line.link.ok()) {
      entry["short"] = JsonText(line.link.value());
      if (line.end.expires) entry["expires"] = FormatIsoTime(*line.end.expires);
      if (line.end.maxVisits) entry["max_visits"] = *line.end.maxVisits;
    } else {
      entry["error"] = RefusalText(line.link.refusal());
    }
    links.push_back(std::move(entry));
  }
  json::object answer{{"links", std::move(links)}};
  if (!batch.empty()) answer["batch"] = JsonText(batch);
  return json::serialize(answer);
}

namespace {

// The "" for None stays out of the answers, as EndJson writes "why" only for another reason.
const char* EndReasonName(EndReason reason) {
  switch (reason) {
    case EndReason::Expired: return "expired";
    case EndReason::VisitsUsedUp: return "max_visits";
    case EndReason::None: break;
  }
  return "";
}

json::object EndJson(const LinkDetails& figures) {
  json::object end;
  if (figures.end.expires) end["expires"] = FormatIsoTime(*figures.end.expires);
  // "visits_used" goes only with a limit; the total stands in the link's "visits" either way.
  if (figures.end.maxVisits) {
    end["max_visits"] = *figures.end.maxVisits;
    end["visits_used"] = figures.progress.visits;
  }
  // Written as false too: an end that is still ahead reads "ended": false, without "why".
  end["ended"] = figures.ending.reason != EndReason::None;
  if (figures.ending.reason != EndReason::None) {
    end["why"] = EndReasonName(figures.ending.reason);
    if (figures.ending.at) end["ended_at"] = FormatIsoTime(*figures.ending.at);
  }
  return end;
}

}  // namespace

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
  // A block is the presence of a reason, not its text: an empty one still gives "blocked": true
  // and "reason": "".
  link["blocked"] = figures.blockReason.has_value();
  if (figures.blockReason) link["reason"] = JsonText(*figures.blockReason);
  if (figures.end.any()) link["end"] = EndJson(figures);
  return json::serialize(link);
}

// Uses the same "error" member as a refused line of a batch.
std::string ErrorJson(const Refusal& refusal) {
  return json::serialize(json::object{{"error", RefusalText(refusal)}});
}
