// The relay's own command: serves until SIGTERM or SIGINT, reloads on
// SIGHUP.
#pragma once

#include "commands/command_call.h"

int RunServer(const CommandCall& call);
