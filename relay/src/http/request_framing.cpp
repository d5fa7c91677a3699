#include "http/request_framing.h"

#include "core/ascii_text.h"
#include "core/gbk_messages.h"

namespace {

// Longer numbers are no length the relay could ever take; refusing them
// also keeps the value inside 64 bits.
constexpr size_t MaxLengthDigits = 18;

// The elements of a comma-separated list field, white space trimmed and
// empty elements dropped (RFC 9110, section 5.6.1).
std::vector<std::string_view> ListElements(const std::vector<std::string>& values) {
  std::vector<std::string_view> elements;
  for (const std::string& value : values) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view element = TrimAsciiSpace(rest.substr(0, comma));
      if (!element.empty()) elements.push_back(element);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return elements;
}

std::optional<std::uint64_t> DecimalLength(std::string_view text) {
  if (text.empty() || text.size() > MaxLengthDigits) return std::nullopt;
  std::uint64_t length = 0;
  for (const char c : text) {
    if (!IsAsciiDigit(c)) return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

// tchar of RFC 9110, section 5.6.2: what a method is made of.
bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

const Refusal BadFraming{400, message::BadRequest};

}  // namespace

Checked<BodyFraming> FramingOf(const std::vector<std::string>& contentLengths,
                               const std::vector<std::string>& transferEncodings) {
  if (!transferEncodings.empty()) {
    // Either field could be the one a proxy in front believed.
    if (!contentLengths.empty()) return BadFraming;
    const auto codings = ListElements(transferEncodings);
    if (codings.empty()) return BadFraming;
    for (const std::string_view coding : codings) {
      if (LowerAscii(coding) != "chunked") return Refusal{501, message::UnsupportedTransferCoding};
    }
    // Chunked twice is no framing at all.
    if (codings.size() > 1) return BadFraming;
    return BodyFraming{BodyFraming::Kind::Chunked, 0};
  }
  if (contentLengths.empty()) return BodyFraming{};
  const auto lengths = ListElements(contentLengths);
  if (lengths.empty()) return BadFraming;
  std::optional<std::uint64_t> agreed;
  for (const std::string_view text : lengths) {
    const auto length = DecimalLength(text);
    if (!length || (agreed && *agreed != *length)) return BadFraming;
    agreed = length;
  }
  return BodyFraming{BodyFraming::Kind::Length, *agreed};
}

std::optional<Refusal> RefuseRequestStart(std::string_view buffered) {
  // A lone CR may be the start of the empty line before a request.
  if (buffered.empty() || buffered == "\r") return std::nullopt;
  if (!IsTokenChar(buffered.front())) return Refusal{400, message::BadRequest};
  const size_t lineEnd = buffered.find('\n');
  const size_t lineLength = lineEnd == std::string_view::npos ? buffered.size() : lineEnd;
  // The line's CR is not counted against the cap.
  if (lineLength > MaxRequestLineBytes + 1 ||
      (lineLength == MaxRequestLineBytes + 1 && buffered[MaxRequestLineBytes] != '\r')) {
    return Refusal{414, message::UriTooLong};
  }
  return std::nullopt;
}

std::optional<Refusal> RefuseHostFields(unsigned version, size_t hostFields) {
  if (hostFields > 1 || (hostFields == 0 && version == 11)) return BadFraming;
  return std::nullopt;
}

bool FoldsALine(std::string_view buffered, bool atLineStart) {
  size_t at = atLineStart ? 0 : buffered.find('\n');
  if (!atLineStart && at != std::string_view::npos) ++at;
  while (at != std::string_view::npos && at < buffered.size()) {
    const std::string_view line = buffered.substr(at);
    if (line.starts_with("\r\n") || line.starts_with('\n')) return false;  // the end of the head
    if (line.starts_with(' ') || line.starts_with('\t')) return true;
    at = buffered.find('\n', at);
    if (at != std::string_view::npos) ++at;
  }
  return false;
}

size_t EmptyLineBeforeRequest(std::string_view buffered) { return buffered.starts_with("\r\n") ? 2 : 0; }
