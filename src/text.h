// The two value types every part of the program passes around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A text: bytes in the system's ANSI code page, without the terminating NUL;
// on the systems the program serves that is code page 936 (GBK).
// An absent text and the empty text are the same value.
using Text = std::string;

// A byte buffer: a counted sequence of bytes that may hold zero bytes, such as
// a relay answer or the UTF-16 and UTF-8 forms of a text.
using Bytes = std::vector<std::uint8_t>;
