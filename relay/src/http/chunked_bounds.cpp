#include "http/chunked_bounds.h"

#include "core/ascii_text.h"
#include "core/gbk_messages.h"
#include "http/request_framing.h"

namespace {

constexpr size_t NoEnd = std::string_view::npos;

// Whether the line ending at the LF at `lf` of `text` ends with CRLF.
bool EndsWithCrLf(std::string_view text, size_t lf) { return lf > 0 && text[lf - 1] == '\r'; }

// The last chunk: a size of zeros only.
bool IsLastChunkLine(std::string_view line) {
  const size_t end = line.find_first_not_of('0');
  return end != 0 && (end == NoEnd || !IsHexDigit(line[end]));
}

std::optional<Refusal> RefuseTrailer(std::string_view trailer) {
  size_t fields = 0;
  for (size_t at = 0;;) {
    const size_t lf = trailer.find('\n', at);
    // The section ends with at least one more byte than is here.
    if (lf == NoEnd) {
      if (trailer.size() >= MaxHeaderBytes) return Refusal{431, message::HeaderTooLarge};
      return std::nullopt;
    }
    if (!EndsWithCrLf(trailer, lf)) return Refusal{400, message::BadRequest};
    if (lf + 1 > MaxHeaderBytes) return Refusal{431, message::HeaderTooLarge};
    if (lf == at + 1) return std::nullopt;  // the empty line: the section is complete
    if (++fields > MaxHeaderFields) return Refusal{431, message::HeaderTooLarge};
    at = lf + 1;
  }
}

}  // namespace

std::optional<Refusal> RefuseChunkedRest(std::string_view unread) {
  if (unread.starts_with("\r\n")) unread.remove_prefix(2);
  const size_t lf = unread.find('\n');
  if (lf == NoEnd) {
    // A CR at the end may be the line's own.
    const size_t lineSoFar = unread.ends_with('\r') ? unread.size() - 1 : unread.size();
    if (lineSoFar > MaxChunkLineBytes) return Refusal{400, message::BadRequest};
    return std::nullopt;
  }
  if (!EndsWithCrLf(unread, lf) || lf - 1 > MaxChunkLineBytes) return Refusal{400, message::BadRequest};
  const std::string_view line = unread.substr(0, lf - 1);
  if (!IsLastChunkLine(line)) return std::nullopt;
  return RefuseTrailer(unread.substr(lf + 1));
}
