// Counters, histograms and gauges of one process, and their text in the
// Prometheus exposition format. Label values come from small fixed sets
// (routes, statuses, types, reasons), never from a client or a link, so a
// family holds a handful of series however long the relay runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

using LabelValues = std::vector<std::string>;

class CounterFamily {
 public:
  CounterFamily(std::string name, std::string help, std::vector<std::string> labels);

  // Adds `amount` to the series of `values` (one per label, in order).
  void Add(const LabelValues& values, std::uint64_t amount = 1);
  // The series of `values` itself, for a caller that counts in it often:
  // found once, it is added to without a lock or a label list. It lives as
  // long as the family.
  std::atomic<std::uint64_t>& SeriesOf(const LabelValues& values);
  // The series of `values`, 0 before anything was added to it.
  std::uint64_t Value(const LabelValues& values) const;
  std::string Render() const;

 private:
  std::string name_;
  std::string help_;
  std::vector<std::string> labels_;
  // Series are found under a shared lock and only added under the
  // exclusive one, so requests on every I/O thread count side by side.
  mutable std::shared_mutex mutex_;
  std::map<LabelValues, std::unique_ptr<std::atomic<std::uint64_t>>> series_;
  std::atomic<std::uint64_t> unlabelled_{0};  // the one series of a family without labels
};

class HistogramFamily {
 public:
  // `bounds` are the buckets' upper bounds in the base unit, ascending.
  HistogramFamily(std::string name, std::string help, std::vector<std::string> labels, std::vector<double> bounds);

  class Series {
   public:
    explicit Series(const std::vector<double>& bounds) : bounds_(bounds), counts_(bounds.size()) {}

    void Observe(double value);

   private:
    friend class HistogramFamily;
    const std::vector<double>& bounds_;              // the family's
    std::vector<std::atomic<std::uint64_t>> counts_;  // per bucket, not cumulative
    std::atomic<std::uint64_t> count_{0};
    std::atomic<double> sum_{0};
  };

  void Observe(const LabelValues& values, double value);
  // The series of `values` itself, as CounterFamily::SeriesOf gives one.
  Series& SeriesOf(const LabelValues& values);
  std::string Render() const;

 private:

  std::string name_;
  std::string help_;
  std::vector<std::string> labels_;
  std::vector<double> bounds_;
  mutable std::shared_mutex mutex_;
  std::map<LabelValues, std::unique_ptr<Series>> series_;
};

// A gauge is read when the metrics are asked for, from whatever owns the
// figure: one value per label set.
using GaugeSample = std::vector<std::pair<LabelValues, double>>;
using GaugeReader = std::function<GaugeSample()>;

class GaugeFamily {
 public:
  GaugeFamily(std::string name, std::string help, std::vector<std::string> labels);

  // `reader` answers from now on; an empty one takes the family out of
  // the text until another is set.
  void SetReader(GaugeReader reader);
  std::string Render() const;

 private:
  std::string name_;
  std::string help_;
  std::vector<std::string> labels_;
  mutable std::mutex mutex_;
  GaugeReader reader_;
};

// `value` as the exposition format writes a sample: integers without a
// fraction, +Inf for infinity.
std::string SampleText(double value);
// `value` with backslash, double quote and line feed escaped, as a label
// value must be.
std::string EscapeLabelValue(const std::string& value);
