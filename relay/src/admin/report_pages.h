// The reports from the public, open ones first, and the form that closes
// them without a block (a block closes them by itself).
#pragma once

#include "admin/admin_routes.h"

// GET /admin/reports[?all=1]: the open reports, or the closed ones after them.
HttpAnswer ReportsPage(const AdminCall& call);
// POST /admin/close-reports: code.
HttpAnswer CloseReports(const AdminCall& call);
