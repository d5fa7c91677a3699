/*
 * Writes a link as one JSON line and reads such a line back under strict checks. Reading goes from
 * the whole to the parts: the text must be JSON, name no key twice and hold only known fields, and
 * then each field is checked and copied into the link. The helpers for the nested \"blocked\" and
 * \"end\" objects answer either a value or a phrase for the operator, which ParseArchiveLine hands
 * on unchanged. The first fault found ends the reading, so a caller gets a complete link or one
 * reason, never a half-filled link.
 */
#include "commands/link_archive_lines.h"

#include <boost/json.hpp>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "addresses/address_normalising.h"
#include "commands/json_duplicate_keys.h"
#include "core/utc_time.h"
#include "core/utf8_text.h"
#include "service/code_minting.h"
#include "service/link_name.h"
#include "service/type_tokens.h"
#include "storage/takedown_store.h"
#include "takedowns/creator_marker.h"

namespace json = boost::json;

namespace {

bool HasAsciiControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Compared as unsigned, since a signed char would make the bytes of UTF-8 text above 0x7f
    // negative and count them as controls.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Null both for a missing field and for one that is not a string, so one test covers the two.
const json::string* TextField(const json::object& object, std::string_view name) {
  const json::value* value = object.if_contains(name);
  return value != nullptr ? value->if_string() : nullptr;
}

// A mark as CreatorMarker makes it, or "" for one cleared.
bool IsCreatorMarkText(std::string_view text) {
  if (text.empty()) return true;
  return text.size() == CreatorMarkDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

constexpr const char* BlockedForm = "\"blocked\" is not null or {\"at\":UTC time,\"reason\":text}";

// The block of a line's "blocked" field, nullopt for null, or why it is
// malformed.
std::variant<std::optional<ArchivedBlock>, std::string> ReadBlock(const json::value& value) {
  if (value.is_null()) return std::optional<ArchivedBlock>();
  const json::object* object = value.if_object();
  // With exactly two fields, finding both \"at\" and \"reason\" below proves that there is no
  // unknown one.
  if (object == nullptr || object->size() != 2) return std::string(BlockedForm);
  const json::string* at = TextField(*object, "at");
  const json::string* reason = TextField(*object, "reason");
  if (at == nullptr || reason == nullptr) return std::string(BlockedForm);
  const auto time = ParseIsoTime(*at);
  if (!time) return std::string("\"blocked\" has an \"at\" that is not a UTC time like 2026-12-30T12:00:00Z");
  if (reason->size() > MaxBlockReasonBytes || !IsPlainLine(*reason)) {
    return "\"blocked\" has a \"reason\" that is not one line of at most " + std::to_string(MaxBlockReasonBytes) +
           " bytes";
  }
  return std::optional<ArchivedBlock>(ArchivedBlock{*time, std::string(*reason)});
}

constexpr const char* EndForm =
    "\"end\" is not {\"expires\":UTC time and/or \"max_visits\":1 to 1000000, \"visits\":0 to max_visits, "
    "\"used_up\":UTC time once they are}";

// A whole number of `value` from `low` to `high`, or nothing.
std::optional<std::uint32_t> CountIn(const json::value& value, std::uint32_t low, std::uint32_t high) {
  // Boost.JSON keeps 5 as an integer but 5.0 and 5e0 as doubles, so those are refused. The bounds
  // widen to 64 bits in the comparison, and a negative number stays below `low` instead of
  // wrapping.
  const std::int64_t* number = value.if_int64();
  if (number == nullptr || *number < low || *number > high) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

// The end and its progress of a line's "end" field, or why it is malformed.
std::variant<std::pair<LinkEnd, EndProgress>, std::string> ReadEnd(const json::value& value) {
  const json::object* object = value.if_object();
  if (object == nullptr) return std::string(EndForm);
  LinkEnd end;
  EndProgress progress;
  // Fields may come in any order, so \"visits\" and \"used_up\" are only let through here and read
  // after the loop, when the limit they are checked against is known.
  for (const auto& field : *object) {
    const std::string_view name = field.key();
    if (name == "expires") {
      const json::string* text = field.value().if_string();
      end.expires = text != nullptr ? ParseIsoTime(*text) : std::nullopt;
      if (!end.expires) return std::string(EndForm);
    } else if (name == "max_visits") {
      end.maxVisits = CountIn(field.value(), MinMaxVisits, MaxMaxVisits);
      if (!end.maxVisits) return std::string(EndForm);
    } else if (name != "visits" && name != "used_up") {
      return std::string(EndForm);
    }
  }
  // Only an expiry or a limit can have been set by now, so {} and an object with nothing but
  // progress are refused.
  if (!end.any()) return std::string(EndForm);
  if (const json::value* visits = object->if_contains("visits")) {
    // The limit is the upper bound: with \"max_visits\" 50 the count may be 0 to 50. Without a
    // limit the bound is 0, so only \"visits\":0 passes.
    const auto count = CountIn(*visits, 0, end.maxVisits.value_or(0));
    if (!count) return std::string(EndForm);
    progress.visits = *count;
  }
  if (const json::value* usedUp = object->if_contains("used_up")) {
    const json::string* text = usedUp->if_string();
    progress.visitsUsedUp = text != nullptr ? ParseIsoTime(*text) : std::nullopt;
    // The time is accepted only with the limit reached: for a limit of 50, 50 visits pass and 49
    // do not. A missing \"visits\" counts as the progress's initial value.
    if (!progress.visitsUsedUp || !end.maxVisits || progress.visits != *end.maxVisits) return std::string(EndForm);
  }
  return std::pair(end, progress);
}

}  // namespace

std::string ArchiveLine(const ArchivedLink& link) {
  json::object visits;
  for (const DailyVisits& day : link.visits) visits[FormatDay(day.day)] = day.visits;
  json::object object;
  object["code"] = link.code;
  object["type"] = link.type;
  object["address"] = link.address;
  object["created"] = FormatIsoTime(link.created);
  object["visits"] = std::move(visits);
  // Only a blocked link has the field, so that a line of a link never
  // blocked reads the same to a relay that knows no blocks.
  if (link.block) object["blocked"] = json::object{{"at", FormatIsoTime(link.block->at)}, {"reason", link.block->reason}};
  // Made when the link was ("created"); "" once cleared.
  if (link.creator) object["creator"] = *link.creator;
  // Likewise only a named link has this one.
  if (link.named) object["named"] = true;
  // And only a link with an end this one.
  if (link.end.any()) {
    json::object end;
    if (link.end.expires) end["expires"] = FormatIsoTime(*link.end.expires);
    if (link.end.maxVisits) {
      end["max_visits"] = *link.end.maxVisits;
      // Written only beside the limit, as ReadEnd refuses a count above 0 without one.
      end["visits"] = link.progress.visits;
    }
    if (link.progress.visitsUsedUp) end["used_up"] = FormatIsoTime(*link.progress.visitsUsedUp);
    object["end"] = std::move(end);
  }
  return json::serialize(object);
}

std::variant<ArchivedLink, std::string> ParseArchiveLine(std::string_view line) {
  boost::system::error_code error;
  const json::value value = json::parse(line, error);
  // Must come before the search for duplicates, which does not tell its caller about bad JSON.
  if (error) return std::string("not JSON (") + error.message() + ")";
  // Refused whole: a line that says a field twice says two things.
  if (const auto key = DuplicateKey(line)) return "names \"" + *key + "\" twice";
  const json::object* object = value.if_object();
  if (object == nullptr) return std::string("not a JSON object");
  // A field this reader does not know makes the line malformed; skipped instead, its data would be
  // lost without a word.
  for (const auto& field : *object) {
    const std::string_view name = field.key();
    if (name != "code" && name != "type" && name != "address" && name != "created" && name != "visits" &&
        name != "blocked" && name != "creator" && name != "named" && name != "end") {
      return "unknown field \"" + std::string(name.substr(0, 40)) + "\"";
    }
  }
  ArchivedLink link;
  const json::string* code = TextField(*object, "code");
  if (code == nullptr || !IsCode(*code)) return std::string("\"code\" is not 1 to 32 letters, digits, - and _");
  link.code = std::string(*code);
  const json::string* type = TextField(*object, "type");
  if (type == nullptr || !IsTypeToken(*type)) return std::string("\"type\" is not a type token the relay knows");
  link.type = std::string(*type);
  const json::string* address = TextField(*object, "address");
  if (address == nullptr || address->empty() || address->size() > MaxAddressLength) {
    return "\"address\" is not a text of 1 to " + std::to_string(MaxAddressLength) + " bytes";
  }
  // Looks at the decoded text, so a control character written as an escape in the JSON is found
  // too.
  if (HasAsciiControl(*address)) return std::string("\"address\" holds a control character");
  link.address = std::string(*address);
  const json::string* created = TextField(*object, "created");
  const auto createdTime = created != nullptr ? ParseIsoTime(*created) : std::nullopt;
  if (!createdTime) return std::string("\"created\" is not a UTC time like 2026-12-30T12:00:00Z");
  link.created = *createdTime;
  const json::value* visits = object->if_contains("visits");
  if (visits == nullptr || !visits->is_object()) return std::string("\"visits\" is not an object of days");
  for (const auto& entry : visits->get_object()) {
    const auto day = ParseDay(entry.key());
    const std::int64_t* count = entry.value().if_int64();
    const std::uint64_t* big = entry.value().if_uint64();
    // Zero is refused, since a day without visits has no entry. A count too large for a signed
    // 64-bit integer is kept as unsigned by Boost.JSON, which leaves `count` null.
    if (!day || count == nullptr || *count < 1 || *count > MaxVisitsPerDay || big != nullptr) {
      return "\"visits\" holds something other than a day and a count of 1 to " + std::to_string(MaxVisitsPerDay) +
             " (more than a day can hold)";
    }
    link.visits.push_back({*day, *count});
  }
  if (const json::value* named = object->if_contains("named")) {
    if (!named->is_bool()) return std::string("\"named\" is not true or false");
    link.named = named->get_bool();
    // A named link's code must pass the rules for names on top of IsCode; the code of any other
    // link is not held to them.
    if (link.named && RefuseName(link.code)) return std::string("\"code\" of a named link is no name a link may have");
  }
  if (const json::value* end = object->if_contains("end")) {
    auto read = ReadEnd(*end);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    std::tie(link.end, link.progress) = std::get<std::pair<LinkEnd, EndProgress>>(read);
  }
  if (const json::value* blocked = object->if_contains("blocked")) {
    auto block = ReadBlock(*blocked);
    if (auto* why = std::get_if<std::string>(&block)) return std::move(*why);
    link.block = std::move(std::get<std::optional<ArchivedBlock>>(block));
  }
  // Tested apart from its value because absent and \"\" differ: without the field the link has no
  // mark set here, while \"\" is stored as a mark that was cleared.
  if (object->contains("creator")) {
    const json::string* creator = TextField(*object, "creator");
    if (creator == nullptr || !IsCreatorMarkText(*creator)) {
      return std::string("\"creator\" is not \"\" or ") + std::to_string(CreatorMarkDigits) + " hex digits";
    }
    link.creator = std::string(*creator);
  }
  // The days come in the order of the line; sorting puts them in ascending order and brings equal
  // ones side by side for the check below.
  std::sort(link.visits.begin(), link.visits.end(),
            [](const DailyVisits& a, const DailyVisits& b) { return a.day < b.day; });
  // DuplicateKey compares keys as text, while this compares the days they were parsed to.
  for (size_t i = 1; i < link.visits.size(); ++i) {
    if (link.visits[i].day == link.visits[i - 1].day) return std::string("\"visits\" names a day twice");
  }
  return link;
}
