// One link's admin page as HTML: its address in both forms, its figures
// and state, its reports and creator, and the forms that block, unblock,
// block its creator's links and delete it; and the page that asks to
// confirm the delete.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_routes.h"
#include "storage/takedown_store.h"
#include "storage/visit_store.h"
#include "web/markup.h"

struct AdminLinkFigures {
  LinkListing link;
  std::vector<DailyVisits> days;  // the chart's days, oldest first, each one there
  std::vector<AbuseReport> reports;
  CreatorMark creator;
  std::int64_t creatorLinks = 0;  // links carrying the mark, this one with them
  // The reason a blocklist or another rule refuses the link's host, when
  // one does: the link is not served whatever its own state.
  std::optional<std::string> hostBlock;
  // Why the link leads nowhere any more when it has ended (its time came,
  // or its visits are used up).
  std::optional<std::string> ended = std::nullopt;
};

Markup RenderAdminLink(const AdminLinkFigures& figures, const AdminSession& session, std::chrono::minutes zoneOffset);

// Asks whether the link `link` is to go for good.
Markup RenderDeleteConfirmation(const LinkListing& link, const AdminSession& session);

// The reports of one link or of many, as a table with their links and
// visits, and for the open ones the forms that close them or block their
// link.
Markup ReportTable(const std::vector<AbuseReport>& reports, const AdminSession& session,
                   std::chrono::minutes zoneOffset);
