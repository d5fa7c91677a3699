// Short-link codes: random, so that nobody can walk the table by counting.
#pragma once

#include <string>
#include <string_view>

#include "storage/link_code.h"

// `length` characters of 0-9, A-Z, a-z drawn from the kernel's random
// source without modulo bias; never a path the relay itself serves.
std::string MintCode(size_t length);
