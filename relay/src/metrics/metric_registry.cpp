/*
 * Counts events in atomics and writes them out as text when asked. A labelled counter or a
 * histogram finds its series through SeriesIn, which makes it on first use; adding to it
 * afterwards needs no lock. Their Render holds the family's shared lock while it walks the series,
 * so existing ones can still be counted in but no new one can be added. Gauges store no figures
 * and call their reader at each Render.
 */
#include "metrics/metric_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

std::string Heading(const std::string& name, const std::string& help, const char* type) {
  return "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// `{a="x",b="y"}`, with `extra` (already escaped) last; "" for no labels.
std::string LabelText(const std::vector<std::string>& labels, const LabelValues& values,
                      const std::string& extra = "") {
  // Labels and values are paired up to the shorter list. A comma goes in only once there is text
  // before it, so `extra` alone gives `{le="1"}` without a leading one.
  std::string text;
  for (size_t i = 0; i < labels.size() && i < values.size(); ++i) {
    text += (text.empty() ? "" : ",") + labels[i] + "=\"" + EscapeLabelValue(values[i]) + "\"";
  }
  if (!extra.empty()) text += (text.empty() ? "" : ",") + extra;
  return text.empty() ? "" : "{" + text + "}";
}

// The series of `values` in `series`, made by `make` the first time: found
// under the shared lock, added under the exclusive one.
template <class Series, class Make>
Series& SeriesIn(std::shared_mutex& mutex, std::map<LabelValues, std::unique_ptr<Series>>& series,
                 const LabelValues& values, Make make) {
  {
    std::shared_lock lock(mutex);
    if (const auto found = series.find(values); found != series.end()) return *found->second;
  }
  std::unique_lock lock(mutex);
  // Another thread may have made the series between the two locks, so it is looked up again: the
  // pointer is empty only when the key is new. The map holds pointers and nothing here erases, so
  // the reference returned survives later insertions.
  auto& made = series[values];
  if (!made) made = make();
  return *made;
}

}  // namespace

std::string SampleText(double value) {
  // Infinity and NaN are handled first, since printf would spell them inf and nan.
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  // Below 1e15 a whole number fits both a double and a long long exactly: 3.0 gives 3, 0.25 goes
  // on to the %.9g below, and 1e15 comes out as 1e+15.
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string EscapeLabelValue(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '"') escaped += "\\\"";
    else if (c == '\n') escaped += "\\n";
    else escaped += c;
  }
  return escaped;
}

CounterFamily::CounterFamily(std::string name, std::string help, std::vector<std::string> labels)
    : name_(std::move(name)), help_(std::move(help)), labels_(std::move(labels)) {}

std::atomic<std::uint64_t>& CounterFamily::SeriesOf(const LabelValues& values) {
  if (labels_.empty()) return unlabelled_;
  return SeriesIn(mutex_, series_, values, [] { return std::make_unique<std::atomic<std::uint64_t>>(0); });
}

void CounterFamily::Add(const LabelValues& values, std::uint64_t amount) {
  SeriesOf(values).fetch_add(amount, std::memory_order_relaxed);
}

std::uint64_t CounterFamily::Value(const LabelValues& values) const {
  if (labels_.empty()) return unlabelled_.load(std::memory_order_relaxed);
  std::shared_lock lock(mutex_);
  // Looked up without making the series, so that reading a value adds no line to Render.
  const auto found = series_.find(values);
  return found == series_.end() ? 0 : found->second->load(std::memory_order_relaxed);
}

std::string CounterFamily::Render() const {
  std::string text = Heading(name_, help_, "counter");
  // A family without labels shows its one series from the start, so that
  // a rate over it has a zero to begin from.
  if (labels_.empty()) return text + name_ + " " + std::to_string(unlabelled_.load(std::memory_order_relaxed)) + "\n";
  std::shared_lock lock(mutex_);
  for (const auto& [values, count] : series_) {
    text += name_ + LabelText(labels_, values) + " " + std::to_string(count->load(std::memory_order_relaxed)) + "\n";
  }
  return text;
}

HistogramFamily::HistogramFamily(std::string name, std::string help, std::vector<std::string> labels,
                                 std::vector<double> bounds)
    : name_(std::move(name)), help_(std::move(help)), labels_(std::move(labels)), bounds_(std::move(bounds)) {}

HistogramFamily::Series& HistogramFamily::SeriesOf(const LabelValues& values) {
  // The series keeps a reference to this family's `bounds_`, which therefore must not change while
  // it lives.
  return SeriesIn(mutex_, series_, values, [this] { return std::make_unique<Series>(bounds_); });
}

void HistogramFamily::Observe(const LabelValues& values, double value) { SeriesOf(values).Observe(value); }

void HistogramFamily::Series::Observe(double value) {
  // With bounds 0.1, 0.5 and 1, a value of 0.5 counts in the second bucket only, as a bound
  // belongs to its own bucket. A value of 2 counts in none and shows only in the sum and the
  // count.
  for (size_t i = 0; i < bounds_.size(); ++i) {
    if (value <= bounds_[i]) {
      counts_[i].fetch_add(1, std::memory_order_relaxed);
      break;
    }
  }
  // The count last: a scrape between the two may see a bucket ahead of
  // the count, never the other way round.
  sum_.fetch_add(value, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
}

std::string HistogramFamily::Render() const {
  std::string text = Heading(name_, help_, "histogram");
  std::shared_lock lock(mutex_);
  for (const auto& [values, series] : series_) {
    // The format wants each bucket to include the smaller ones: stored counts 1, 2, 0 are written
    // as 1, 3, 3.
    std::uint64_t cumulative = 0;
    for (size_t i = 0; i < bounds_.size(); ++i) {
      cumulative += series->counts_[i].load(std::memory_order_relaxed);
      text += name_ + "_bucket" + LabelText(labels_, values, "le=\"" + SampleText(bounds_[i]) + "\"") + " " +
              std::to_string(cumulative) + "\n";
    }
    // +Inf and _count agree with the buckets read above, whatever was
    // observed meanwhile.
    const std::uint64_t count = std::max(cumulative, series->count_.load(std::memory_order_relaxed));
    text += name_ + "_bucket" + LabelText(labels_, values, "le=\"+Inf\"") + " " + std::to_string(count) + "\n";
    text += name_ + "_sum" + LabelText(labels_, values) + " " + SampleText(series->sum_.load(std::memory_order_relaxed)) + "\n";
    text += name_ + "_count" + LabelText(labels_, values) + " " + std::to_string(count) + "\n";
  }
  return text;
}

GaugeFamily::GaugeFamily(std::string name, std::string help, std::vector<std::string> labels)
    : name_(std::move(name)), help_(std::move(help)), labels_(std::move(labels)) {}

void GaugeFamily::SetReader(GaugeReader reader) {
  std::lock_guard lock(mutex_);
  reader_ = std::move(reader);
}

std::string GaugeFamily::Render() const {
  // The reader runs under the lock, so SetReader waits for a read in progress: once it returns,
  // the old reader is no longer running here. A reader must not call back into its own family,
  // which would lock this mutex twice.
  std::lock_guard lock(mutex_);
  if (!reader_) return "";
  std::string text = Heading(name_, help_, "gauge");
  for (const auto& [values, value] : reader_()) text += name_ + LabelText(labels_, values) + " " + SampleText(value) + "\n";
  return text;
}
