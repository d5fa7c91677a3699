// The days of one link's visits as the engines hand them over in one
// column of text: "YYYY-MM-DD=count" items joined by commas.
#pragma once

#include <string>
#include <vector>

#include "storage/visit_store.h"

// The days of `text`, in its order, their counts held to MaxVisitsPerDay;
// items that are no day and count of 1 or more are left out.
std::vector<DailyVisits> ParseVisitDays(const std::string& text);
