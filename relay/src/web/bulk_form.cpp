#include "web/bulk_form.h"

#include "core/form_decoding.h"
#include "core/gbk_messages.h"
#include "core/utf8_text.h"
#include "service/type_tokens.h"

namespace {

// The lines to shorten, or why there are none to shorten.
Checked<BatchRequest> BatchOfForm(const std::string& urls, const std::string& type) {
  if (!IsTypeToken(type)) return Refusal{400, message::UnknownType};
  const std::vector<std::string> texts = NonBlankLines(urls);
  if (texts.empty()) return Refusal{400, message::NoUrls};
  if (texts.size() > MaxBatchUrls) return Refusal{413, message::TooManyUrls};
  BatchRequest request{type, {}};
  request.lines.reserve(texts.size());
  for (const std::string& text : texts) request.lines.push_back(SplitBulkLine(text));
  return request;
}

}  // namespace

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
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!TrimWhiteSpace(line).empty()) lines.emplace_back(line);
  }
  return lines;
}

BulkSubmission ParseBulkSubmission(std::string_view body) {
  if (body.size() > MaxBatchBodyBytes) return {"", "", Refusal{413, message::BatchTooLarge}};
  const auto fields = ParseForm(body);
  if (!fields) return {"", "", Refusal{400, message::MalformedForm}};
  const auto urls = fields->find("urls");
  const auto type = fields->find("type");
  const std::string urlsText = urls != fields->end() ? urls->second : "";
  const std::string typeText = type != fields->end() ? type->second : "";
  if (type == fields->end()) return {urlsText, typeText, Refusal{400, message::MissingType}};
  return {urlsText, typeText, BatchOfForm(urlsText, typeText)};
}
