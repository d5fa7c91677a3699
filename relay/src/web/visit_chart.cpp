/*
 * Draws the daily visits as a bar chart in SVG. RenderVisitChart takes the counts out of the days,
 * has BarHeights scale them to the plot, gives each day a slot of equal width and then sets the
 * bars, the largest count and the dates into the chart template. SVG's y grows downwards, so a bar
 * starts at the baseline minus its height.
 */
#include "web/visit_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/utc_time.h"
#include "web/web_files.h"

namespace {

// The drawing's size in SVG units; the stylesheet scales it to the page.
constexpr int Width = 640;
constexpr int Height = 220;
constexpr int Left = 48;    // room for the largest count
constexpr int Bottom = 28;  // room for the dates
constexpr int Top = 12;
// 220 - 28 - 12 = 180, so the baseline lies at y = 192 and the tallest bar reaches up to y = 12.
constexpr int PlotHeight = Height - Bottom - Top;

// "MM-DD" of a day.
Markup ShortDate(std::chrono::sys_days day) { return Markup::Text(FormatDay(day).substr(5)); }

}  // namespace

std::vector<int> BarHeights(const std::vector<std::int64_t>& values, int plotHeight) {
  // max_element returns the end iterator for an empty vector, which must not be dereferenced.
  const std::int64_t largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  std::vector<int> heights;
  heights.reserve(values.size());
  for (std::int64_t value : values) {
    if (value <= 0 || largest <= 0) {
      heights.push_back(0);
      continue;
    }
    // With a plot of 180 and a largest count of 1000, 500 gives 90, while 2 gives 0.36, which
    // rounds to 0 and is raised to 1.
    const double scaled = std::round(static_cast<double>(value) * plotHeight / static_cast<double>(largest));
    heights.push_back(std::max(1, static_cast<int>(scaled)));
  }
  return heights;
}

Markup RenderVisitChart(const std::vector<DailyVisits>& days) {
  std::vector<std::int64_t> values;
  for (const DailyVisits& day : days) values.push_back(day.visits);
  const std::vector<int> heights = BarHeights(values, PlotHeight);
  const std::int64_t largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  // The max with 1 keeps an empty `days` from dividing by zero. Thirty days give 592 / 30 = 19.73
  // units a slot and bars 14 wide.
  const double slot = static_cast<double>(Width - Left) / static_cast<double>(std::max<size_t>(days.size(), 1));
  const int barWidth = std::max(1, static_cast<int>(slot * 0.75));
  const int baseline = Top + PlotHeight;

  Markup bars;
  for (size_t i = 0; i < days.size(); ++i) {
    // A day without visits draws no bar but keeps its slot, since x is worked out from the index.
    if (heights[i] == 0) continue;
    // Centres the bar in its slot: with thirty days the first one starts at 48 + 3 = 51.
    const int x = Left + static_cast<int>(std::lround(slot * static_cast<double>(i) + (slot - barWidth) / 2));
    bars += FillTemplate(
        R"(<rect class="bar" x="{{x}}" y="{{y}}" width="{{w}}" height="{{h}}"><title>{{day}}：{{n}} 次</title></rect>)"
        "\n",
        {{"x", Markup::Number(x)},
         {"y", Markup::Number(baseline - heights[i])},
         {"w", Markup::Number(barWidth)},
         {"h", Markup::Number(heights[i])},
         {"day", Markup::Text(FormatDay(days[i].day))},
         {"n", Markup::Number(values[i])}});
  }
  // front() and back() below need at least one day.
  if (days.empty()) return bars;
  return FillTemplate(WebFile("visit_chart.svg"),
      {{"width", Markup::Number(Width)},
       {"height", Markup::Number(Height)},
       {"left", Markup::Number(Left)},
       {"baseline", Markup::Number(baseline)},
       {"label_x", Markup::Number(Left - 6)},
       {"top_label_y", Markup::Number(Top + 10)},
       {"largest", Markup::Number(largest)},
       {"bars", bars},
       {"date_y", Markup::Number(Height - 8)},
       {"first", ShortDate(days.front().day)},
       {"last", ShortDate(days.back().day)}});
}
