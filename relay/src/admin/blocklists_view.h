// The lists in force as HTML: each --blocklist file with its hosts, when
// it was read and its last failure, and each --dnsbl zone.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "takedowns/takedown_watch.h"
#include "web/markup.h"

struct BlocklistsFigures {
  std::vector<BlocklistState> files;
  std::size_t listedHosts = 0;  // of all files, as the relay refuses them now
  std::vector<std::string> dnsblZones;
  bool dnsblFailClosed = false;
};

Markup RenderBlocklists(const BlocklistsFigures& figures, std::chrono::minutes zoneOffset);
