/*
 * Gathers the front page's figures and renders them. One clock reading serves the day, the hour
 * and the tallies, so they agree on the moment. A failed count becomes text inside the page, which
 * is still answered with 200.
 */
#include "admin/overview_page.h"

#include "admin/admin_page.h"
#include "admin/overview_view.h"
#include "core/utc_time.h"
#include "core/zone_time.h"

OverviewFigures GatherOverview(AdminServices& services, std::chrono::sys_seconds now) {
  OverviewFigures figures;
  // With an offset of 480 minutes, 17:00 UTC on the 1st falls on the 2nd, whose dayStart is 16:00
  // UTC on the 1st.
  const std::chrono::sys_days today = DayAtOffset(now, services.zoneOffset);
  // The day begins at midnight of the relay's zone, as its visits count days.
  const std::chrono::sys_seconds dayStart = std::chrono::sys_seconds(today) - services.zoneOffset;
  try {
    figures.counts = services.takedownStore.Counts(dayStart, now - std::chrono::hours(1), FormatDay(today));
  } catch (const StorageError& error) {
    figures.countsFailure = error.what();
  }
  figures.storageState = services.service.StorageState();
  figures.tallies = services.tallier.Latest(now);
  figures.talliesEvery = services.tallier.refreshEvery();
  return figures;
}

HttpAnswer OverviewPage(const AdminCall& call) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const OverviewFigures figures = GatherOverview(call.services, now);
  return AdminPageAnswer(200, "概览", RenderOverview(figures, call.services.zoneOffset), call.session);
}
