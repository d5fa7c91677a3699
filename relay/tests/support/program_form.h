// The form body the Tessaro program itself posts for one input line: built
// with the program's own encoder, so the relay is tested against the real
// bytes it will receive.
#pragma once

#include <string>

// "url=" + the program's encoding of `gbkLine` + "&type=" + `token`.
std::string ProgramFormBody(const std::string& gbkLine, const std::string& token);
