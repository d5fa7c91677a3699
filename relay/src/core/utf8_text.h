// Checks on the UTF-8 bytes that the program makes of a GBK line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the UTF-8 sequence at `at` of `text` (1 for an ASCII
// byte), with its code point in `point` when that is not null; 0 when the
// bytes there are no valid UTF-8.
size_t Utf8SequenceAt(std::string_view text, size_t at, std::uint32_t* point);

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

// Whether `text` holds a character that reorders the text around it: the
// direction embeddings and overrides U+202A-U+202E and the isolates
// U+2066-U+2069.
bool HasDirectionOverride(std::string_view text);

// Whether `text` is one line that a reader sees as it is: valid UTF-8
// without controls or direction overrides. The rule for whatever others
// write that the operator is shown: a block's reason, an imported one, a
// report's text and contact.
bool IsPlainLine(std::string_view text);
