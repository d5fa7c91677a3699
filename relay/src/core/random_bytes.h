// Random bytes from the kernel (getrandom), for what must not be guessed:
// codes, session ids, form tokens, salts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Fills `bytes` with `count` random bytes; throws std::runtime_error when
// the kernel gives none.
void FillRandom(std::uint8_t* bytes, size_t count);

// `count` random bytes as 2 * `count` lower-case hexadecimal digits.
std::string RandomHex(size_t count);
