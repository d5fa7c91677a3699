// Who made a link, told apart without being named: a keyed hash of the
// client key that the rate limiter counts by (an IPv4 address, an IPv6
// /64), so that links of one client can be found and blocked together
// while the address itself is never stored. Without the secret, a mark
// cannot be tried against guessed addresses.
#pragma once

#include <string>
#include <string_view>

// Hex digits of a mark: 64 bits, so that clients of one relay meet by
// chance about once in billions of pairs.
inline constexpr std::size_t CreatorMarkDigits = 16;

class CreatorMarker {
 public:
  // `secret`: any text; the relays of one database share it.
  explicit CreatorMarker(std::string secret) : secret_(std::move(secret)) {}

  // HMAC-SHA-256 of `clientKey` under the secret, its first
  // CreatorMarkDigits hex digits, lower case.
  std::string MarkOf(std::string_view clientKey) const;

 private:
  std::string secret_;
};

// A new secret: 32 random bytes from the system's generator, as 64 hex
// digits. Throws std::runtime_error when the generator fails.
std::string NewCreatorSecret();
