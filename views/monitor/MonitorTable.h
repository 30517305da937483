// The Monitor's value grid without widgets: columns, row tags, rows and cells.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"
#include "views/monitor/MonitorSampling.h"

namespace calyra {

// The value grid's columns.
inline constexpr int kLabelColumn = 0;  // the tree column
inline constexpr int kFrequencyColumn = 1;
inline constexpr int kUncoreColumn = 2;
inline constexpr int kUsageColumn = 3;
inline constexpr int kTemperatureColumn = 4;
inline constexpr int kDtsColumn = 5;
inline constexpr int kVoltageColumn = 6;
inline constexpr int kPowerColumn = 7;
inline constexpr int kThermalStatusColumn = 8;
inline constexpr int kThermalMarginColumn = 9;
inline constexpr int kAlertColumn = 10;
inline constexpr int kMonitorColumnCount = 11;

inline constexpr std::array<const char*, kMonitorColumnCount> kMonitorHeaders = {
    "",     "FREQ (MHZ)",  "UNCORE FREQ (MHZ)", "USAGE (%)",      "TEMPERATURE (C)",
    "DTS",  "VOLTAGE (V)", "POWER (W)",         "THERMAL STATUS", "THERMAL MARGIN",
    "ALERT"};
// Relative widths; every column but ALERT stretches with the grid.
inline constexpr std::array<int, kMonitorColumnCount> kMonitorColumnWeights = {
    200, 130, 125, 90, 90, 60, 100, 100, 100, 100, 18};

// Row tags: they tell which package a row belongs to.
inline constexpr int kCpuTagBase = 200;
inline constexpr int kMemTagBase = 300;

// Pictures of the grids' twelve-image strip that the Monitor shows.
inline constexpr int kNoImage = -1;
inline constexpr int kAlertHeaderImage = 1;  // grey exclamation mark
inline constexpr int kAlertImage = 6;        // red exclamation mark

struct MonitorCell {
  QString text;
  QString toolTip;
  bool red = false;  // text colour red instead of the default
  int image = kNoImage;
};

struct MonitorRow {
  bool group = false;  // bold on a light-blue background
  int tag = 0;
  int parent = -1;  // -1 for the top-level rows
  int rowInParent = 0;
  std::vector<int> children;
  bool expanded = false;
  std::array<MonitorCell, kMonitorColumnCount> cells;  // cell 0 holds the label

  const QString& Label() const { return cells[kLabelColumn].text; }
};

// The Monitor's value grid without any widget: a "CPU %d" group with one row per logical
// processor and a "MEM %d" group with its DIMM (or memory-buffer) rows per package, built once;
// a tick replaces cell texts, colours and alert images. Rows are identified by their index in
// Rows().
class MonitorTable {
 public:
  explicit MonitorTable(std::vector<MonitorPackage> packages);

  const std::vector<MonitorRow>& Rows() const { return rows_; }
  const MonitorRow& Row(int id) const { return rows_[id]; }
  const std::vector<int>& TopLevel() const { return topLevel_; }
  int CpuGroup(uint32_t package) const { return cpuGroups_[package]; }
  int MemGroup(uint32_t package) const { return memGroups_[package]; }

  // Only expanded groups have their rows refreshed.
  void SetExpanded(int id, bool expanded) { rows_[id].expanded = expanded; }

  // One tick: walks the top-level rows in order and samples each package as its group comes up.
  void Refresh(MonitorSampling& sampling);

  void UpdateCpuGroup(uint32_t package, const PackageMetrics& metrics, double uncoreHz,
                      double thermalMargin);
  // DIMM and buffer temperatures come from the package's memory model.
  void UpdateMemGroup(uint32_t package, const MemoryMetrics& metrics);

 private:
  // Where a DIMM or buffer row finds its temperature.
  struct MemorySource {
    int row = 0;
    bool isBuffer = false;  // shows link 0 of memory buffer `buffer` rather than a DIMM
    uint32_t buffer = 0;
    uint32_t controller = 0;
    uint32_t channel = 0;
    uint32_t slot = 0;
  };

  int AddRow(int parent, bool group, const QString& label, int tag);
  void AddCpuGroup(uint32_t package);
  void AddMemGroup(uint32_t package);
  void AddDimmRow(uint32_t package, int parent, uint32_t controller, uint32_t channel,
                  uint32_t slot, uint32_t shownChannel);
  void SetCpuToolTips(uint32_t package);
  void SetMemoryToolTips(uint32_t package);
  int32_t Temperature(uint32_t package, const MemorySource& source) const;

  std::vector<MonitorPackage> packages_;
  std::vector<MonitorRow> rows_;
  std::vector<int> topLevel_;
  std::vector<int> cpuGroups_;
  std::vector<int> memGroups_;
  std::vector<std::vector<MemorySource>> memorySources_;  // per package, in row order
};

}  // namespace calyra
