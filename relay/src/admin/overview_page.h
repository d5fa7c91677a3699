// GET /admin/: the overview, where the admin lands after signing in.
#pragma once

#include "admin/admin_routes.h"
#include "admin/overview_view.h"

// The figures of the overview at `now`: counted now, the tallies as made
// last (starting a new count when they are old).
OverviewFigures GatherOverview(AdminServices& services, std::chrono::sys_seconds now);

HttpAnswer OverviewPage(const AdminCall& call);
