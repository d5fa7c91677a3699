// The program's own percent-encoding of a long address for the relay's form.
#pragma once

#include "text.h"

// Escapes the bytes of the escape set and every character that begins with a
// byte of 0x80 or above (as its UTF-8 bytes); copies every other byte. The
// result holds only bytes 0x01-0x7F.
Text UrlEncode(const Text& text);
