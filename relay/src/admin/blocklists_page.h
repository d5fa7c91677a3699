// GET /admin/blocklists: the lists in force and how each stands.
#pragma once

#include "admin/admin_routes.h"

HttpAnswer BlocklistsPage(const AdminCall& call);
