// The selected short-link service: 2, 3 or 4 once the window exists.
// Defined in app/, beside the radio handlers that set it.
#pragma once

#include <atomic>

// Written on the GUI thread by the radio handlers, read by the batch worker;
// atomic so the read is well-defined without a lock.
extern std::atomic<int> ServiceCode;
