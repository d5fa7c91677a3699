/*
 * Gathers the figures of both kinds of list for the view; without a DNSBL screen the zones stay
 * empty, which the view shows as none in use.
 */
#include "admin/blocklists_page.h"

#include "admin/admin_page.h"
#include "admin/blocklists_view.h"

HttpAnswer BlocklistsPage(const AdminCall& call) {
  const AdminServices& services = call.services;
  BlocklistsFigures figures{services.takedownWatch.FileStates(), services.takedowns.HostCount(), {}, false};
  if (services.screen != nullptr) {
    figures.dnsblZones = services.screen->zones();
    figures.dnsblFailClosed = services.screen->failClosed();
  }
  return AdminPageAnswer(200, "屏蔽列表", RenderBlocklists(figures, services.zoneOffset), call.session);
}
