/*
 * Draws bytes from getrandom until the request is filled, and spells them as hexadecimal, high
 * half first.
 */
#include "core/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

void FillRandom(std::uint8_t* bytes, size_t count) {
  while (count > 0) {
    // May return fewer bytes than asked for, hence the loop; a signal before any arrive gives
    // EINTR and a retry.
    const ssize_t got = getrandom(bytes, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    bytes += got;
    count -= static_cast<size_t>(got);
  }
}

std::string RandomHex(size_t count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::vector<std::uint8_t> bytes(count);
  FillRandom(bytes.data(), count);
  std::string text;
  text.reserve(2 * count);
  for (const std::uint8_t byte : bytes) {
    text += Digits[byte >> 4];
    text += Digits[byte & 0x0f];
  }
  return text;
}
