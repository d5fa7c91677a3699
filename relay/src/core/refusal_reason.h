// The few words a refusal is counted under in the metrics: one per kind of
// failure an operator acts on, never the message itself (it is GBK, and
// some carry figures).
#pragma once

#include <string>

#include "core/refusal.h"

// "bad_address", "rate_limit", "storage", ... for `refusal`.
std::string RefusalReason(const Refusal& refusal);
