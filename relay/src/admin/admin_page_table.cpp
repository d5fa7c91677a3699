#include "admin/admin_routes.h"
#include "admin/overview_page.h"

std::vector<AdminRoute> AdminPageRoutes() {
  return {
      {"GET", "/admin/", OverviewPage},
  };
}
