// The real tessaro-relay binary started the way its users start it: on a
// free port of 127.0.0.1, with its database in a file of the test's and
// the options the test adds. Built into the test support with the path of
// the binary (TESSARO_RELAY_BINARY).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "relay_process.h"

// Throws, with what the relay wrote on standard error, when it does not
// come up listening.
std::unique_ptr<RelayProcess> LaunchRelay(const std::string& databasePath, const std::vector<std::string>& options);

// Whether the child `pid` has ended within `bound`. It stays to be waited
// for (RelayProcess::WaitForExit answers its exit code at once then).
bool EndsWithin(pid_t pid, std::chrono::milliseconds bound);
