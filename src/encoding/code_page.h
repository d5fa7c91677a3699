// Conversion of ANSI code-page texts into Unicode.
#pragma once

#include "text.h"

// The text's UTF-16 code units, low byte first, followed by one zero unit:
// always 2n + 2 bytes for n units.
Bytes AnsiToUtf16(const Text& text);

// The text's UTF-8 bytes followed by exactly one zero byte; the empty buffer
// when the conversion from UTF-16 fails.
Bytes AnsiToUtf8(const Text& text);
