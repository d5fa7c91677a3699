/*
 * Turns a client key into a short mark of fixed length by a keyed hash, and makes the random
 * secret that keys it; both come out as lower-case hex through one helper.
 */
#include "takedowns/creator_marker.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {

std::string Hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace

std::string CreatorMarker::MarkOf(std::string_view clientKey) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
           reinterpret_cast<const unsigned char*>(clientKey.data()), clientKey.size(), digest, &length) == nullptr) {
    throw std::runtime_error("cannot make a creator mark: HMAC-SHA-256 failed");
  }
  // Hex writes two digits for each byte, so the 16 digits of a mark are the first 8 of the
  // digest's 32 bytes; the rest is dropped.
  return Hex(digest, CreatorMarkDigits / 2);
}

std::string NewCreatorSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("cannot make a creator secret: no random bytes");
  return Hex(bytes, sizeof bytes);
}
