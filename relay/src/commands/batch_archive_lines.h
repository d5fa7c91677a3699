// A batch of an archive as one line of JSON, beside the lines of links:
//   {"batch":"<22 letters and digits>","created":"2026-12-30T12:00:00Z",
//    "content":{"type":"t.cn","lines":[{"url":...,"link":...,"code":...}, ...]}}
// Strict on reading, as a link's line is: a field missing, of the wrong
// kind or unknown makes the line malformed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "storage/batch_store.h"

// `batch` as one line, without the newline.
std::string BatchArchiveLine(const StoredBatch& batch);

// The batch of `line`, or why it is none (one phrase for the operator);
// nothing for a line that is no batch's (it has no "batch" field), which
// may be a link's.
std::optional<std::variant<StoredBatch, std::string>> ParseBatchArchiveLine(std::string_view line);
