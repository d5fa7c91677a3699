// The backend of each configured type token.
#pragma once

#include "link_store.h"
#include "relay_config.h"
#include "relay_service.h"

BackendMap MakeBackends(const RelayConfig& config, LinkStore& store);
