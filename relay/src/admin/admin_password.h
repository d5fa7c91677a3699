// The admin's password, kept as one Argon2id hash line: made by the
// admin-password command, read from --admin-password-file at start, and
// checked at each sign-in.
#pragma once

#include <string>
#include <string_view>

#include "core/refusal.h"

// Fewer characters than this are refused when a hash is made.
inline constexpr size_t MinAdminPasswordLength = 10;

// Why `password` may not be the admin's password (empty, too short, not
// UTF-8, holding a control character), or "" when it may.
std::string AdminPasswordProblem(std::string_view password);

// The encoded Argon2id line of `password` ("$argon2id$v=19$m=...") under
// a salt from the kernel. Throws std::runtime_error when libargon2 fails.
std::string HashAdminPassword(std::string_view password);

// Whether `password` is the one `encoded` was made of.
bool AdminPasswordMatches(const std::string& encoded, std::string_view password);

struct PasswordFile {
  std::string encoded;  // the hash line
  std::string error;    // why the file cannot be used, for the operator; empty when it can
};

// The hash of `path`: a regular file of the relay's user that nobody else
// may read or change, holding one Argon2id line (and nothing else but
// blank lines).
PasswordFile ReadAdminPasswordFile(const std::string& path);
