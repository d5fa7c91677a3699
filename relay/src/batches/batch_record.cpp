/*
 * Writes a batch as JSON and reads it back. BatchContent leaves out empty fields, and TextAt turns
 * a missing one into "" again, so both sides must change together. Reading is strict: one unknown
 * field, wrong type or contradictory line refuses the whole record instead of dropping that line.
 */
#include "batches/batch_record.h"

#include <boost/json.hpp>

#include "core/utf8_repair.h"
#include "storage/link_code.h"

namespace json = boost::json;

namespace {

// Repaired because JSON text has to be UTF-8: json::parse refuses invalid bytes by default, and
// one of them would make the whole batch unreadable.
void PutUnlessEmpty(json::object& object, std::string_view key, const std::string& text) {
  if (!text.empty()) object[key] = RepairUtf8(text);
}

// The text at `key` of `object`: "" when it is missing, nothing when it
// is there and no string.
std::optional<std::string> TextAt(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  if (value == nullptr) return std::string();
  if (!value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

}  // namespace

// The type must not be empty, or ParseBatchContent refuses the record.
std::string BatchContent(const BatchRecord& record) {
  json::array lines;
  lines.reserve(record.lines.size());
  for (const BatchRecordLine& line : record.lines) {
    json::object entry;
    // Written even when empty, as reading insists on this key.
    entry["url"] = RepairUtf8(line.url);
    PutUnlessEmpty(entry, "name", line.name);
    PutUnlessEmpty(entry, "link", line.link);
    PutUnlessEmpty(entry, "code", line.code);
    PutUnlessEmpty(entry, "error", line.error);
    lines.push_back(std::move(entry));
  }
  return json::serialize(json::object{{"type", RepairUtf8(record.type)}, {"lines", std::move(lines)}});
}

std::optional<BatchRecord> ParseBatchContent(const std::string& id, std::chrono::sys_seconds created,
                                             std::string_view content) {
  boost::system::error_code error;
  const json::value value = json::parse(content, error);
  if (error || !value.is_object()) return std::nullopt;
  const json::object& object = value.get_object();
  const auto type = TextAt(object, "type");
  const json::value* lines = object.if_contains("lines");
  // With both keys known to be there, a size of 2 means there is no third.
  if (!type || type->empty() || lines == nullptr || !lines->is_array() || object.size() != 2) return std::nullopt;
  BatchRecord record{id, created, *type, {}};
  for (const json::value& entry : lines->get_array()) {
    const json::object* line = entry.if_object();
    if (line == nullptr || !line->contains("url")) return std::nullopt;
    // A field added to BatchContent has to be allowed here as well, or new records cannot be read.
    for (const auto& field : *line) {
      if (field.key() != "url" && field.key() != "name" && field.key() != "link" && field.key() != "code" &&
          field.key() != "error") {
        return std::nullopt;
      }
    }
    // {"url":"u","error":"e"} gives "" for name, link and code and passes; with a "link" beside
    // the error, or with neither, the record is refused below.
    const auto url = TextAt(*line, "url"), name = TextAt(*line, "name"), link = TextAt(*line, "link"),
               code = TextAt(*line, "code"), refusal = TextAt(*line, "error");
    // Nothing here means a value that is no string, such as a number or null; a missing field has
    // come back as "".
    if (!url || !name || !link || !code || !refusal) return std::nullopt;
    // A line has its link or its refusal, and a code only with a link.
    if (link->empty() == refusal->empty() || (link->empty() && !code->empty())) return std::nullopt;
    if (!code->empty() && !IsCode(*code)) return std::nullopt;
    record.lines.push_back({*url, *name, *link, *code, *refusal});
  }
  return record;
}
