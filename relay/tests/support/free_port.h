// Ports for tests that must not collide with other test runs.
#pragma once

// A port of 127.0.0.1 that was free a moment ago: nothing listens there
// until someone binds it.
int FreeLoopbackPort();
