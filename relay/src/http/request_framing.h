// The rules that decide where a request ends, checked before any of its
// body is read (RFC 9112, sections 2.2, 3 and 6). A request whose length is
// in doubt is refused and its connection closed, so that no second request
// can ever be read out of the bytes of the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/refusal.h"

inline constexpr size_t MaxRequestLineBytes = 8 * 1024;
inline constexpr size_t MaxHeaderBytes = 16 * 1024;  // request line and header fields together
inline constexpr size_t MaxHeaderFields = 100;
// Just above what a 2,048-byte address can grow to in the program's encoding.
inline constexpr size_t MaxBodyBytes = 8192;

struct BodyFraming {
  enum class Kind { None, Length, Chunked };
  Kind kind = Kind::None;
  std::uint64_t length = 0;  // for Length
};

// The framing announced by the values of every Content-Length and every
// Transfer-Encoding field line of a request: 400 for lengths that disagree
// or are no number, or for both fields at once; 501 for a transfer coding
// other than chunked. Neither field: no body.
Checked<BodyFraming> FramingOf(const std::vector<std::string>& contentLengths,
                               const std::vector<std::string>& transferEncodings);

// What is wrong with the start of a request whose first bytes are
// `buffered` (the request line possibly incomplete): 400 when it cannot
// start a method, 414 when the request line is longer than the cap.
std::optional<Refusal> RefuseRequestStart(std::string_view buffered);

// What is wrong with the Host fields of a head of HTTP `version` (10 or
// 11) that has `hostFields` of them: 400 for none in HTTP/1.1, or more than
// one in any version.
std::optional<Refusal> RefuseHostFields(unsigned version, size_t hostFields);

// Whether a line of the head in `buffered` (bytes of a head not yet taken
// by the parser, up to the empty line that ends it) begins with a space or
// a tab: the obsolete folding of a field value over lines, which RFC 9112
// lets a server refuse, and which a proxy in front may read otherwise
// ("Transfer-Encoding:\r\n chunked"). `atLineStart`: `buffered` starts
// a line of the head after the request line.
bool FoldsALine(std::string_view buffered, bool atLineStart);

// How many bytes of `buffered` to skip before a request line: the one
// empty line that some clients send after a body.
size_t EmptyLineBeforeRequest(std::string_view buffered);
