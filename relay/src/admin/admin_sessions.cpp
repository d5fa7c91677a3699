/*
 * Opens, refreshes and ends sessions in one map under one mutex, keyed by the digest of the id. No
 * timer runs: idle entries go when a session is opened or counted, or when their own id is
 * touched.
 */
#include "admin/admin_sessions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "core/random_bytes.h"

namespace {

constexpr size_t SecretBytes = 32;

// Two digits a byte, high half first: 0x3f gives "3f", and the 32 bytes of SHA-256 make a
// 64-character key.
std::string DigestOf(const std::string& id) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(id.data(), id.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("cannot hash a session id: SHA-256 failed");
  }
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += Digits[digest[i] >> 4];
    text += Digits[digest[i] & 0x0f];
  }
  return text;
}

}  // namespace

AdminSessions::Opened AdminSessions::Open() {
  Opened opened{RandomHex(SecretBytes), RandomHex(SecretBytes)};
  const std::string key = DigestOf(opened.id);
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  // Idle entries go before the limit is checked, so a live session is ended only when 256 live
  // ones remain.
  DropIdle(now);
  if (sessions_.size() >= MaxAdminSessions) {
    sessions_.erase(std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.lastSeen < b.second.lastSeen;
    }));
  }
  sessions_[key] = Entry{opened.csrfToken, now};
  return opened;
}

std::optional<std::string> AdminSessions::Touch(const std::string& id) {
  if (id.size() != 2 * SecretBytes) return std::nullopt;
  const std::string key = DigestOf(id);
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(key);
  if (found == sessions_.end()) return std::nullopt;
  const Clock::time_point now = now_();
  // Exactly 12 hours counts as idle, as it does in DropIdle.
  if (now - found->second.lastSeen >= AdminSessionIdle) {
    sessions_.erase(found);
    return std::nullopt;
  }
  found->second.lastSeen = now;
  return found->second.csrfToken;
}

void AdminSessions::Close(const std::string& id) {
  const std::string key = DigestOf(id);
  std::lock_guard lock(mutex_);
  sessions_.erase(key);
}

size_t AdminSessions::OpenCount() {
  std::lock_guard lock(mutex_);
  DropIdle(now_());
  return sessions_.size();
}

// The caller must hold mutex_: locking it again here would be undefined for a std::mutex.
void AdminSessions::DropIdle(Clock::time_point now) {
  std::erase_if(sessions_, [now](const auto& entry) { return now - entry.second.lastSeen >= AdminSessionIdle; });
}

bool TokensMatch(std::string_view expected, std::string_view given) {
  // CRYPTO_memcmp reads one length from both sides, so the sizes must be equal first.
  return !expected.empty() && expected.size() == given.size() &&
         CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}
