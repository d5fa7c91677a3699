// A bulk post as it is kept: every line in order, with the link it got or
// what was answered instead, so that its page shows what its results
// showed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BatchRecordLine {
  std::string url;    // as sent
  std::string name;   // the name the line asked for, as sent; empty for none
  std::string link;   // the short link; empty for a refused line
  std::string code;   // of a link the relay serves itself, whose visits it counts; else empty
  std::string error;  // what a refused line was answered (UTF-8); empty for a link

  bool operator==(const BatchRecordLine&) const = default;
};

struct BatchRecord {
  std::string id;
  std::chrono::sys_seconds created;
  std::string type;
  std::vector<BatchRecordLine> lines;

  bool operator==(const BatchRecord&) const = default;
};

// The type and lines of `record` as the text the store keeps, JSON:
//   {"type":"t.cn","lines":[{"url":...,"link":...,"code":...},
//                           {"url":...,"name":...,"error":...}, ...]}
std::string BatchContent(const BatchRecord& record);

// The record of `id` made at `created` from its stored `content`; nothing
// when the content is none that BatchContent writes.
std::optional<BatchRecord> ParseBatchContent(const std::string& id, std::chrono::sys_seconds created,
                                             std::string_view content);
