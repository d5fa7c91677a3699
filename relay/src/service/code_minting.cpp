#include "service/code_minting.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "core/ascii_text.h"
#include "core/random_bytes.h"

namespace {

constexpr std::string_view Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// 248 is the largest multiple of 62 not above 256: bytes from it up are
// dropped, so every character is equally likely.
constexpr std::uint8_t RejectFrom = 248;

// Paths with a meaning of their own; a code must never shadow one.
constexpr std::array<std::string_view, 1> ReservedPaths = {"healthz"};

}  // namespace

std::string MintCode(size_t length) {
  std::string code;
  do {
    code.clear();
    std::array<std::uint8_t, 64> pool;
    while (code.size() < length) {
      FillRandom(pool.data(), pool.size());
      for (std::uint8_t b : pool) {
        if (b < RejectFrom && code.size() < length) code += Alphabet[b % Alphabet.size()];
      }
    }
  } while (std::find(ReservedPaths.begin(), ReservedPaths.end(), code) != ReservedPaths.end());
  return code;
}

