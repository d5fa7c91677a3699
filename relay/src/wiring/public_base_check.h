// A relay that others can reach must not hand out links on the loopback
// address: they would open on each user's own machine, or nowhere.
#pragma once

#include <optional>
#include <string>

#include "config/relay_config.h"

// The line refusing to start when `config` listens on anything but
// loopback while a type minted here keeps the default public base;
// nothing when it may start.
std::optional<std::string> DefaultPublicBaseRefusal(const RelayConfig& config);
