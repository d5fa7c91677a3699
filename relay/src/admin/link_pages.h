// The admin pages that find and show links, and the forms that change
// them: each change is the takedown store's own call, the one the
// commands make, logged with the admin's client, and every relay on the
// database sees it at its next poll of the blocks (a second).
#pragma once

#include "admin/admin_routes.h"

// GET /admin/search?by=host|text|code|creator&q=TEXT[&after=CODE]
HttpAnswer SearchPage(const AdminCall& call);
// GET /admin/link?code=CODE
HttpAnswer LinkPage(const AdminCall& call);
// POST /admin/block, /admin/unblock, /admin/block-creator: code (and reason).
HttpAnswer BlockLink(const AdminCall& call);
HttpAnswer UnblockLink(const AdminCall& call);
HttpAnswer BlockCreator(const AdminCall& call);
// POST /admin/delete: code; asks to confirm unless confirmed=yes.
HttpAnswer DeleteLink(const AdminCall& call);
