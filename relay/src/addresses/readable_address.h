// A stored address as a person reads it: the host in its own script and
// the escaped characters of the path and query as the characters they
// stand for, the way a browser's address bar shows them. For showing
// only: what a redirect sends is always the stored address.
#pragma once

#include <string>
#include <string_view>

// `address` (an absolute http or https address as the relay stores it)
// with each IDNA ("xn--") host label in Unicode where its scripts cannot
// pass for another host's (label_scripts.h; otherwise it stays "xn--"), and each run of
// percent-escapes that spells valid UTF-8 decoded, except for characters
// that would hide or disguise what follows (controls, white space,
// direction marks, invisible joiners), which stay escaped, as do
// escapes of ASCII characters and bytes that are no UTF-8. A host that is
// not valid IDNA stays as it is.
std::string ReadableAddress(std::string_view address);
