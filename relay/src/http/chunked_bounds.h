// Bounds on what a chunked body makes the relay hold before the parser can
// take it: a chunk line, which is read whole before its data, and the
// trailer section, which is read whole after the last chunk. Without them a
// line that never ends would be buffered until the request's deadline.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/refusal.h"

// A chunk size with its extensions, without the line's CRLF.
inline constexpr size_t MaxChunkLineBytes = 256;

// What is wrong with `unread`, the bytes of a chunked body not parsed yet,
// starting where a chunk line starts (a CRLF ending the previous chunk's
// data may come first): 400 for a chunk line over the cap or ended by a
// bare LF; after the last chunk, 431 for a trailer section over the head's
// caps (bytes with its empty line, or field lines), 400 for a trailer line
// ended by a bare LF. Nothing while the bytes can still become a valid
// request: the verdict is the same wherever the bytes were split.
std::optional<Refusal> RefuseChunkedRest(std::string_view unread);
