/*
 * Turns a stored batch record into one JSON line and back. Writing nests the stored content as
 * JSON instead of quoting it as text; reading checks each field and passes the content through
 * ParseBatchContent, so that only content the relay can read again gets into the store.
 */
#include "commands/batch_archive_lines.h"

#include <boost/json.hpp>

#include "batches/batch_id.h"
#include "batches/batch_record.h"
#include "commands/json_duplicate_keys.h"
#include "core/utc_time.h"

namespace json = boost::json;

std::string BatchArchiveLine(const StoredBatch& batch) {
  boost::system::error_code error;
  json::value content = json::parse(batch.content, error);
  // The store holds what the batch book wrote; anything else goes out as
  // text, for the import to refuse rather than the export to drop.
  if (error) content = json::string(batch.content);
  return json::serialize(
      json::object{{"batch", batch.id}, {"created", FormatIsoTime(batch.created)}, {"content", std::move(content)}});
}

std::optional<std::variant<StoredBatch, std::string>> ParseBatchArchiveLine(std::string_view line) {
  // Only a line that names the field can be a batch's.
  if (line.find("\"batch\"") == std::string_view::npos) return std::nullopt;
  boost::system::error_code error;
  const json::value value = json::parse(line, error);
  const json::object* object = error ? nullptr : value.if_object();
  // The word can also stand in a link's line, say as a value, and pass the search above. Such a
  // line, and one that is not JSON, is left to the link parser, which tells what is wrong with it.
  if (object == nullptr || !object->contains("batch")) return std::nullopt;
  // Has to read the text again, since the parsed object has already lost the first of two equal
  // keys.
  if (const auto key = DuplicateKey(line)) return "names \"" + *key + "\" twice";
  for (const auto& field : *object) {
    if (field.key() != "batch" && field.key() != "created" && field.key() != "content") {
      return "unknown field \"" + std::string(field.key().substr(0, 40)) + "\" of a batch";
    }
  }
  const json::string* id = object->at("batch").if_string();
  if (id == nullptr || !IsBatchId(*id)) return std::string("\"batch\" is not an id of 22 letters and digits");
  const json::value* created = object->if_contains("created");
  const auto time = created != nullptr && created->is_string() ? ParseIsoTime(created->get_string()) : std::nullopt;
  if (!time) return std::string("\"created\" of a batch is not a UTC time like 2026-12-30T12:00:00Z");
  const json::value* content = object->if_contains("content");
  // ParseBatchContent takes text, so the parsed object is written out again for it.
  const auto record = content != nullptr && content->is_object()
                          ? ParseBatchContent(std::string(*id), *time, json::serialize(*content))
                          : std::nullopt;
  if (!record) return std::string("\"content\" of a batch is not its type and lines");
  // Stores the content as BatchContent writes it, not as the line had it, so spacing from the
  // input does not reach the store.
  return StoredBatch{record->id, record->created, BatchContent(*record)};
}
