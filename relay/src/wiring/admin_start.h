// What the admin listener starts with, from the configuration: the
// password hash read from its file, or why the relay may not start.
#pragma once

#include <optional>
#include <string>

#include "admin/admin_requests.h"
#include "config/relay_config.h"

struct AdminStart {
  std::optional<AdminAccess> access;  // none: no --admin-listen
  std::string error;                  // for the operator; empty when the relay may start
};

// With --admin-listen, the password file must be usable and a listen
// address other than loopback must come with --admin-allow.
AdminStart ReadAdminStart(const RelayConfig& config);
