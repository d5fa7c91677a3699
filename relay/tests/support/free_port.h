// Ports for tests that must not collide with other test runs.
#pragma once

// A port of 127.0.0.1 that was free a moment ago: nothing listens there
// until someone binds it.
int FreeLoopbackPort();

// A socket listening on a free port of 127.0.0.1 with room for `backlog`
// waiting connections, its port in `port`; -1 when none could be had.
int ListenOnLoopback(int backlog, int& port);
