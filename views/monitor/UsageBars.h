// The Monitor's per-core usage bars without widgets: rows, cells and colours.
#pragma once

#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "hardware/PackageMetrics.h"
#include "views/monitor/MonitorSampling.h"

namespace calyra {

// Bar colours: the average uses entry 0, core c entry (c + 1) mod 28.
inline constexpr std::array<QRgb, 28> kUsageBarColours = {
    qRgb(0, 170, 204),   qRgb(96, 221, 73),   qRgb(255, 237, 56), qRgb(255, 147, 56),
    qRgb(255, 0, 147),   qRgb(140, 96, 193),  qRgb(170, 117, 63), qRgb(186, 224, 224),
    qRgb(147, 149, 152), qRgb(140, 204, 211), qRgb(91, 135, 114), qRgb(89, 96, 168),
    qRgb(242, 234, 188), qRgb(102, 147, 188), qRgb(216, 30, 5),   qRgb(166, 206, 57),
    qRgb(190, 0, 39),    qRgb(81, 81, 81),    qRgb(72, 61, 139),  qRgb(0, 100, 0),
    qRgb(255, 140, 0),   qRgb(39, 64, 139),   qRgb(89, 227, 255), qRgb(170, 117, 63),
    qRgb(147, 149, 152), qRgb(124, 252, 0),   qRgb(53, 53, 53),   qRgb(255, 215, 0)};

struct UsageBarCell {
  bool present = false;  // a package with fewer cores leaves its last cells empty
  int position = 0;      // 0 to 100
  QString text;
  int colour = 0;  // entry of kUsageBarColours
};

struct UsageBarRow {
  QString label;
  uint32_t package = 0;
  bool logical = false;             // the second thread of every core rather than the first
  std::vector<UsageBarCell> cells;  // the average, then core 0, 1, ...
};

// The Monitor's usage bars without any widget: per package a "Physical" row showing thread 0 of
// every core and, with two threads per core, a "Logical" row showing thread 1, each with the
// row's average first.
class UsageBars {
 public:
  explicit UsageBars(const std::vector<MonitorPackage>& packages);

  // The widest package's core count: one column per core.
  uint32_t CoreColumns() const { return coreColumns_; }
  const std::vector<UsageBarRow>& Rows() const { return rows_; }

  // `metrics` holds every package in package order.
  void Update(const std::vector<PackageMetrics>& metrics);

 private:
  std::vector<MonitorPackage> packages_;
  uint32_t coreColumns_ = 0;
  std::vector<UsageBarRow> rows_;
};

}  // namespace calyra
