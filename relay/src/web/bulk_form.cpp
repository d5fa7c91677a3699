/*
 * Reads the posted form in stages, each of which may refuse it: size, form encoding, presence of a
 * type, the end wanted, then the type itself and the lines. The text is cut into non-blank lines,
 * and each is split into address and name and given the same end.
 */
#include "web/bulk_form.h"

#include "core/form_decoding.h"
#include "core/gbk_messages.h"
#include "core/utf8_text.h"
#include "service/type_tokens.h"

namespace {

// The lines to shorten, or why there are none to shorten.
Checked<BatchRequest> BatchOfForm(const std::string& urls, const std::string& type, const EndWish& end) {
  if (!IsTypeToken(type)) return Refusal{400, message::UnknownType};
  const std::vector<std::string> texts = NonBlankLines(urls);
  if (texts.empty()) return Refusal{400, message::NoUrls};
  // Counted after blank lines are dropped, so these do not use up the limit.
  if (texts.size() > MaxBatchUrls) return Refusal{413, message::TooManyUrls};
  BatchRequest request{type, {}};
  request.lines.reserve(texts.size());
  for (const std::string& text : texts) {
    request.lines.push_back(SplitBulkLine(text));
    request.lines.back().end = end;
  }
  return request;
}

}  // namespace

// Splits at the last space or tab, so `a b c` gives the address `a b` and the name `c`. A line of
// one word is returned as it came, outer spaces included.
BatchLine SplitBulkLine(std::string_view line) {
  const std::string_view trimmed = TrimWhiteSpace(line);
  const size_t gap = trimmed.find_last_of(" \t");
  if (gap == std::string_view::npos) return {std::string(line), ""};
  const std::string_view address = TrimWhiteSpace(trimmed.substr(0, gap));
  if (address.empty()) return {std::string(line), ""};
  return {std::string(address), std::string(trimmed.substr(gap + 1))};
}

std::vector<std::string> NonBlankLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without LF is taken whole, and the emptied view then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!TrimWhiteSpace(line).empty()) lines.emplace_back(line);
  }
  return lines;
}

BulkSubmission ParseBulkSubmission(std::string_view body, std::chrono::minutes zoneOffset) {
  if (body.size() > MaxBatchBodyBytes) return {"", "", Refusal{413, message::BatchTooLarge}};
  const auto fields = ParseForm(body);
  if (!fields) return {"", "", Refusal{400, message::MalformedForm}};
  const auto field = [&fields](const char* name) {
    const auto found = fields->find(name);
    return found != fields->end() ? found->second : std::string();
  };
  // Starts out refused for a missing type, which stands if that field is absent. The sent fields
  // are kept whatever follows, so that the page can show them again.
  BulkSubmission submission{field("urls"), field("type"), Refusal{400, message::MissingType}, field("expires"),
                            field("max_visits")};
  if (!fields->contains("type")) return submission;
  EndWish end;
  if (auto refused = ReadExpires(submission.expires, zoneOffset, end)) {
    submission.request = *refused;
  } else if (auto refusedVisits = ReadMaxVisits(submission.maxVisits, end)) {
    submission.request = *refusedVisits;
  } else {
    submission.request = BatchOfForm(submission.urls, submission.type, end);
  }
  return submission;
}
