/*
 * Makes, checks and reads the Argon2id line that stands for the admin's password. The line carries
 * its own salt and costs, so AdminPasswordMatches needs nothing but the line and the password
 * tried. ReadAdminPasswordFile reports a problem in its result's error instead of throwing, while
 * HashAdminPassword throws.
 */
#include "admin/admin_password.h"

#include <argon2.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "core/private_file.h"
#include "core/random_bytes.h"
#include "core/utf8_text.h"

namespace {

// RFC 9106's second recommended setting (64 MiB, three passes), on one
// lane: a sign-in costs some 0.1 s of one core, a guess offline as much.
constexpr std::uint32_t TimeCost = 3;
constexpr std::uint32_t MemoryKiB = 64 * 1024;
constexpr std::uint32_t Lanes = 1;
constexpr size_t SaltBytes = 16;
constexpr size_t HashBytes = 32;

constexpr std::string_view Argon2idPrefix = "$argon2id$";

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so the minimum length is in
// characters: "密码" is six bytes and counts as 2. The text must have passed IsValidUtf8 for the
// count to mean that.
size_t CodePoints(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string AdminPasswordProblem(std::string_view password) {
  if (password.empty()) return "the password is empty";
  if (!IsValidUtf8(password)) return "the password is not UTF-8 text";
  for (const char c : password) {
    // The cast matters where char is signed: the bytes of non-ASCII characters would be negative
    // there and count as below 0x20.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "the password holds a control character";
  }
  if (CodePoints(password) < MinAdminPasswordLength) {
    return "the password is shorter than " + std::to_string(MinAdminPasswordLength) + " characters";
  }
  return "";
}

std::string HashAdminPassword(std::string_view password) {
  std::array<std::uint8_t, SaltBytes> salt{};
  FillRandom(salt.data(), salt.size());
  std::string encoded(argon2_encodedlen(TimeCost, MemoryKiB, Lanes, SaltBytes, HashBytes, Argon2_id), '\0');
  const int result = argon2id_hash_encoded(TimeCost, MemoryKiB, Lanes, password.data(), password.size(), salt.data(),
                                           salt.size(), HashBytes, encoded.data(), encoded.size());
  if (result != ARGON2_OK) throw std::runtime_error(std::string("cannot hash the password: ") + argon2_error_message(result));
  // argon2_encodedlen counts the closing NUL, which must not stay in the string that is written
  // out as a line.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

// The costs are read from the line, so lines made under other settings still match after the
// constants above change. An error of the library counts as no match.
bool AdminPasswordMatches(const std::string& encoded, std::string_view password) {
  return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

PasswordFile ReadAdminPasswordFile(const std::string& path) {
  std::string content;
  struct stat info {};
  if (!ReadWholeFile(path, content, info)) return {"", "cannot read the admin password file " + path};
  if (!IsPrivateFile(info)) {
    return {"", "the admin password file " + path + " may be read or changed by others; " + MakePrivateAdvice(path)};
  }
  std::istringstream lines(content);
  std::string line;
  std::string encoded;
  while (std::getline(lines, line)) {
    line = Trimmed(line);
    if (line.empty()) continue;
    if (!encoded.empty()) return {"", "the admin password file " + path + " holds more than one line"};
    encoded = line;
  }
  const std::string advice = " (make its line with: tessaro-relay admin-password > " + path + ")";
  if (!encoded.starts_with(Argon2idPrefix)) {
    return {"", "the admin password file " + path + " holds no Argon2id hash" + advice};
  }
  // A line that does not decode answers another error than a mismatch.
  if (argon2id_verify(encoded.c_str(), "", 0) != ARGON2_VERIFY_MISMATCH) {
    // A line made of the empty password verifies with ARGON2_OK instead of a mismatch, and so is
    // refused here too.
    return {"", "the admin password file " + path + " holds a damaged Argon2id hash" + advice};
  }
  return {encoded, ""};
}
