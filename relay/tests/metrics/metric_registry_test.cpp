// The exposition text of counters, histograms and gauges.
#include "metrics/metric_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Builds single metric families and compares the text they render, character for character, with
// what a scraper would read. Counters and histograms are filled either through the family, which
// finds the series by its label values, or through a series reference held by the caller; both
// ways must end in the same numbers. Gauges hold no number and ask a reader at each rendering. Two
// tests add from several threads and check that no count is lost.
TEST(MetricRegistry, ACounterShowsEachSeriesAndAFamilyWithoutLabelsShowsZeroAtFirst) {
  CounterFamily plain("t_plain_total", "Plain.", {});
  EXPECT_EQ(plain.Render(), "# HELP t_plain_total Plain.\n# TYPE t_plain_total counter\nt_plain_total 0\n");
  CounterFamily labelled("t_requests_total", "Requests.", {"route", "status"});
  labelled.Add({"shorten", "200"});
  labelled.Add({"shorten", "200"}, 2);
  labelled.Add({"redirect", "301"});
  // Series come out ordered by label values, not by time: redirect was added last and stands
  // first. The shorten series holds 1 + 2 = 3.
  EXPECT_EQ(labelled.Render(),
            "# HELP t_requests_total Requests.\n# TYPE t_requests_total counter\n"
            "t_requests_total{route=\"redirect\",status=\"301\"} 1\n"
            "t_requests_total{route=\"shorten\",status=\"200\"} 3\n");
}

// A quote would end the value early and a line break would end the sample, so both are escaped,
// and the backslash too because it starts an escape.
TEST(MetricRegistry, LabelValuesAreEscaped) {
  const struct {
    const char* value;
    const char* escaped;
  } cases[] = {{"plain", "plain"}, {"a\"b", "a\\\"b"}, {"back\\slash", "back\\\\slash"}, {"two\nlines", "two\\nlines"}};
  for (const auto& each : cases) EXPECT_EQ(EscapeLabelValue(each.value), each.escaped);
}

TEST(MetricRegistry, AHistogramCountsCumulativeBucketsTheSumAndTheCount) {
  HistogramFamily durations("t_seconds", "Durations.", {"route"}, {0.1, 1});
  // A bound belongs to its bucket: 0.05 and 0.1 give 2 under le 0.1, 0.5 makes 3 under le 1, and
  // 3.0 is counted only in +Inf, making 4.
  for (double value : {0.05, 0.1, 0.5, 3.0}) durations.Observe({"x"}, value);
  EXPECT_EQ(durations.Render(),
            "# HELP t_seconds Durations.\n# TYPE t_seconds histogram\n"
            "t_seconds_bucket{route=\"x\",le=\"0.1\"} 2\n"
            "t_seconds_bucket{route=\"x\",le=\"1\"} 3\n"
            "t_seconds_bucket{route=\"x\",le=\"+Inf\"} 4\n"
            "t_seconds_sum{route=\"x\"} 3.65\n"
            "t_seconds_count{route=\"x\"} 4\n");
}

TEST(MetricRegistry, AGaugeIsReadWhenShownAndLeftOutWithoutAReader) {
  GaugeFamily state("t_state", "State.", {"state"});
  EXPECT_EQ(state.Render(), "");
  double open = 3;
  // The reader holds open by reference, so the 5 set afterwards is what Render shows, not the 3 of
  // this moment.
  state.SetReader([&open] { return GaugeSample{{{"open"}, open}, {{"shut"}, 0}}; });
  open = 5;
  EXPECT_EQ(state.Render(),
            "# HELP t_state State.\n# TYPE t_state gauge\nt_state{state=\"open\"} 5\nt_state{state=\"shut\"} 0\n");
  // An empty reader takes the whole family out of the text, its HELP and TYPE lines included.
  state.SetReader({});
  EXPECT_EQ(state.Render(), "");
}

TEST(MetricRegistry, CountsFromManyThreadsAddUp) {
  CounterFamily counter("t_total", "Total.", {"kind"});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run. Four threads add
    // to each kind, 4 * 10000 = 40000.
    threads.emplace_back([&counter, t] {
      for (int i = 0; i < 10000; ++i) counter.Add({t % 2 == 0 ? "even" : "odd"});
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.Value({"even"}), 40000u);
  EXPECT_EQ(counter.Value({"odd"}), 40000u);
}

TEST(MetricRegistry, ASeriesFoundOnceCountsWithTheFamilyAndShowsInItsText) {
  CounterFamily counter("t_total", "Total.", {"kind"});
  // The reference must stay good while other series are added, since callers keep it and count
  // without another lookup.
  std::atomic<std::uint64_t>& held = counter.SeriesOf({"held"});
  EXPECT_EQ(&counter.SeriesOf({"held"}), &held);
  EXPECT_NE(&counter.SeriesOf({"other"}), &held);
  counter.Add({"held"}, 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&held] {
      // Relaxed order is enough: only the sum matters, and the joins come before it is read. With
      // the 2 added above it is 40002.
      for (int i = 0; i < 10000; ++i) held.fetch_add(1, std::memory_order_relaxed);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.Value({"held"}), 40002u);
  EXPECT_NE(counter.Render().find("t_total{kind=\"held\"} 40002\n"), std::string::npos);

  HistogramFamily durations("t_seconds", "Durations.", {"route"}, {0.1, 1});
  HistogramFamily::Series& series = durations.SeriesOf({"x"});
  series.Observe(0.05);
  durations.Observe({"x"}, 3.0);
  EXPECT_EQ(&durations.SeriesOf({"x"}), &series);
  EXPECT_EQ(durations.Render(),
            "# HELP t_seconds Durations.\n# TYPE t_seconds histogram\n"
            "t_seconds_bucket{route=\"x\",le=\"0.1\"} 1\n"
            "t_seconds_bucket{route=\"x\",le=\"1\"} 1\n"
            "t_seconds_bucket{route=\"x\",le=\"+Inf\"} 2\n"
            "t_seconds_sum{route=\"x\"} 3.05\n"
            "t_seconds_count{route=\"x\"} 2\n");
}

}  // namespace
