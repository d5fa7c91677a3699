// GET /admin/: the overview, where the admin lands after signing in.
#pragma once

#include "admin/admin_routes.h"

HttpAnswer OverviewPage(const AdminCall& call);
