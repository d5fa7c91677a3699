// The two code-page conversions the encoder needs from the platform, shaped
// like the kernel32 functions: with no output buffer (null, size 0) each
// returns the size of the result; 0 means failure or empty input. Invalid
// input never stops a conversion; what it yields in its place is the
// converter's own choice.
#pragma once

#include <cstdint>

// Bytes of the ANSI code page to UTF-16 units; returns the number of units.
int AnsiCodePageToUtf16(const char* bytes, int byteCount, std::uint16_t* units, int unitCapacity);

// UTF-16 units to UTF-8 bytes; returns the number of bytes.
int Utf16ToUtf8(const std::uint16_t* units, int unitCount, char* bytes, int byteCapacity);
