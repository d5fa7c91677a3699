// Who a client is for the per-client limits, from the address it connects
// from.
#pragma once

#include <string>
#include <string_view>

// An IPv4 address as it is (also when it comes IPv4-mapped), an IPv6 one
// by its /64: one subscriber gets a whole /64 and can pick any address in
// it, so counting single addresses would limit nobody and let the tables
// grow without end.
std::string ClientKey(std::string_view remoteAddress);

// Whether the client connects from this machine (127.0.0.0/8 or ::1).
bool IsLoopbackClient(std::string_view remoteAddress);
