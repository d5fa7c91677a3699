// Test helpers for byte-exact expectations.
#pragma once

#include <string>

#include "text.h"

// The bytes of a string literal, embedded zero bytes included.
inline Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
