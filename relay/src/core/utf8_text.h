// Checks on the UTF-8 bytes that the program makes of a GBK line.
#pragma once

#include <string_view>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// `text` without the white space around it. Besides ASCII white space this
// drops the ideographic space U+3000, the no-break space U+00A0 and a byte
// order mark, which Chinese input methods and copied text often leave at
// the ends of a line. `text` must be valid UTF-8.
std::string_view TrimWhiteSpace(std::string_view text);

// Whether `text` holds a C0 control, DEL or a C1 control (U+0080-U+009F).
// `text` must be valid UTF-8.
bool HasControlCharacter(std::string_view text);
