// Finding series in the feed's metric families, for the metrics tests.
#pragma once

#include <prometheus/metric_family.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calyra::test {

using SeriesLabels = std::vector<std::pair<std::string, std::string>>;

// Walks the families in order and returns the first one with this exact name, or nullptr when none
// has it.
inline const prometheus::MetricFamily* FindFamily(const std::vector<prometheus::MetricFamily>& families,
                                                  const std::string& name) {
  for (const prometheus::MetricFamily& family : families) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

// The value of the series with exactly these labels, in label order; none when it is missing.
inline std::optional<double> SeriesValue(const std::vector<prometheus::MetricFamily>& families,
                                         const std::string& name, const SeriesLabels& labels) {
  const prometheus::MetricFamily* family = FindFamily(families, name);
  if (family == nullptr) return std::nullopt;
  for (const prometheus::ClientMetric& series : family->metric) {
    // The label count must match exactly, so a series with an extra label is not found by a
    // shorter list.
    if (series.label.size() != labels.size()) continue;
    bool same = true;
    // Labels are compared pairwise by position, so the same pairs in another order do not match.
    for (size_t i = 0; i < labels.size(); ++i)
      same = same && series.label[i].name == labels[i].first && series.label[i].value == labels[i].second;
    if (!same) continue;
    // Counters keep their value in the counter field; every other family type is read from the
    // gauge field.
    return family->type == prometheus::MetricType::Counter ? series.counter.value : series.gauge.value;
  }
  return std::nullopt;
}

// Keeps the families' order, so tests comparing whole lists also check the order of the scrape.
inline std::vector<std::string> FamilyNames(const std::vector<prometheus::MetricFamily>& families) {
  std::vector<std::string> names;
  for (const prometheus::MetricFamily& family : families) names.push_back(family.name);
  return names;
}

}  // namespace calyra::test
