// The admin overview as HTML: the day's and the hour's figures, the
// storage state and the top hosts and creators of the last 24 hours.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "admin/overview_tallies.h"
#include "storage/takedown_store.h"
#include "web/markup.h"

struct OverviewFigures {
  std::optional<TakedownCounts> counts;  // nothing when the database failed
  std::string countsFailure;
  std::string storageState;  // as /healthz tells it
  std::optional<OverviewTallies> tallies;  // nothing before the first count is done
  std::chrono::seconds talliesEvery{60};
};

Markup RenderOverview(const OverviewFigures& figures, std::chrono::minutes zoneOffset);
