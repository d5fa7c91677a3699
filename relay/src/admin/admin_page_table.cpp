/*
 * Ties method and path of the admin pages to their handlers, for AdminRequests to add behind its
 * own rows. A GET handler runs without the form token check, so what changes something belongs
 * under POST.
 */
#include "admin/admin_routes.h"
#include "admin/blocklists_page.h"
#include "admin/link_pages.h"
#include "admin/overview_page.h"
#include "admin/report_pages.h"

std::vector<AdminRoute> AdminPageRoutes() {
  return {
      {"GET", "/admin/", OverviewPage},
      {"GET", "/admin/search", SearchPage},
      {"GET", "/admin/link", LinkPage},
      {"POST", "/admin/block", BlockLink},
      {"POST", "/admin/unblock", UnblockLink},
      {"POST", "/admin/block-creator", BlockCreator},
      {"POST", "/admin/delete", DeleteLink},
      {"GET", "/admin/reports", ReportsPage},
      {"POST", "/admin/close-reports", CloseReports},
      {"GET", "/admin/blocklists", BlocklistsPage},
  };
}
