// What the admin pages act on: the same parts of the relay that serve the
// public and that the commands change, so that a change made on a page is
// the change a command makes. Owned by the relay; the pages only borrow.
#pragma once

#include <chrono>
#include <vector>

#include "admin/overview_tallies.h"
#include "screening/dnsbl_screen.h"
#include "service/relay_service.h"
#include "storage/link_store.h"
#include "storage/takedown_store.h"
#include "takedowns/abuse_desk.h"
#include "takedowns/listed_hosts.h"
#include "takedowns/takedown_watch.h"
#include "takedowns/takedowns.h"

struct AdminServices {
  RelayService& service;
  LinkStore& links;
  TakedownStore& takedownStore;
  Takedowns& takedowns;
  TakedownWatch& takedownWatch;
  AbuseDesk& abuseDesk;
  DnsblScreen* screen;  // null: no --dnsbl
  const std::vector<BlocklistFile>& blocklistFiles;
  std::chrono::minutes zoneOffset;  // of the times and days shown
  OverviewTallier& tallier;         // the overview's top hosts and creators
};
