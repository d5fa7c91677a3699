// tessaro-relay admin-password: the line for --admin-password-file.
#pragma once

#include "commands/command_call.h"

// Reads the password twice (from the terminal without echo, or two lines
// of standard input) and prints its Argon2id line; refuses a password
// that is too short or typed differently the second time.
int RunAdminPassword(const CommandCall& call);
