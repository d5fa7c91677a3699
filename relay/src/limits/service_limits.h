// What one client may ask of the relay, and how much the relay stores for
// all of them. The defaults sit where one person running the program never
// arrives (it posts one line at a time and waits for each answer, some 200
// a second at most even on a fast network), and where a script filling
// the disk is stopped.
#pragma once

#include <cstddef>
#include <cstdint>

// Clients that the rate limit and the quota each keep track of at once;
// past it the least recently seen is forgotten. What a million distinct
// clients can cost is bounded by it (see the README).
inline constexpr size_t MaxTrackedClients = 100000;

// The places under the cap, and the links of a client's quota, that must
// stay free beside one taken for an address before it is known to be new:
// far more than can be let through while one insert commits, so that a
// repeat holding one until its insert answers never stands in the way of
// a new address. With less room left, addresses are looked up first.
inline constexpr std::uint64_t RoomBesideAnUnseenAddress = 1024;

struct ServiceLimits {
  double ratePerSecond = 200;              // posts to /url.php per second and client; 0: off
  double rateBurst = 1000;                 // posts at once before the rate applies
  std::uint64_t newLinksPerHour = 100000;  // new links per client an hour; 0: off
  bool limitLoopback = false;              // limit clients on this machine too
  std::uint64_t maxLinks = 50000000;       // links the store may hold; 0: no cap
  bool namesAllowed = true;                // the pages and the API take names chosen for links
  // The longest a new link of the pages and the API may live, and the end
  // of one that asks for none; 0: no bound.
  std::uint32_t maxLifetimeDays = 0;
  bool maxLifetimeProgram = false;  // the bound holds for the program's links (/url.php) too

  bool operator==(const ServiceLimits&) const = default;
};
