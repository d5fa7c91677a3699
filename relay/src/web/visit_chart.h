// The info page's bar chart of visits per day: inline SVG drawn here, so
// that the page needs no script.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/visit_store.h"
#include "web/markup.h"

// The height of each bar on a plot `plotHeight` high: the largest value
// fills it, every other is in proportion, rounded, and a day with visits
// is never drawn less than 1 high. All 0 when there are no visits.
std::vector<int> BarHeights(const std::vector<std::int64_t>& values, int plotHeight);

// An <svg> of `days` (oldest first), one bar per day with its date and
// count as a tooltip, the first and last date below, the largest count
// beside it.
Markup RenderVisitChart(const std::vector<DailyVisits>& days);
