// Form bodies as a well-behaved client writes them: every byte but letters,
// digits and ".-_" percent-encoded.
#pragma once

#include <string>

std::string PercentEncoded(const std::string& text);

// The form the program posts for `address` and type token `type`.
std::string FormFor(const std::string& address, const std::string& type = "t.cn");
