// Building and updating the Monitor's usage bar rows.
#include "views/monitor/UsageBars.h"

#include <algorithm>

#include "views/UsageRule.h"
#include "views/monitor/CellText.h"

namespace calyra {
namespace {

// The bar position: the integer part, within 0 to 100 (a reading that is not a number shows
// an empty bar).
int BarPosition(double usage) {
  if (!(usage > 0.0)) return 0;
  return static_cast<int>(std::min(usage, kFullUsage));
}

void SetBar(UsageBarCell& cell, double usage) {
  cell.position = BarPosition(usage);
  cell.text = CellText("%.0f %%", std::min(usage, kFullUsage));
}

}  // namespace

namespace {

// The package-local index of thread `thread` of core `core`; past the end when it is offline.
uint32_t ThreadOfCore(const MonitorPackage& package, uint32_t core, uint32_t thread) {
  for (uint32_t i = 0; i < package.places.size(); ++i) {
    if (package.places[i].core == core && package.places[i].thread == thread) return i;
  }
  return static_cast<uint32_t>(package.places.size());
}

}  // namespace

UsageBars::UsageBars(const std::vector<MonitorPackage>& packages) : packages_(packages) {
  for (const MonitorPackage& package : packages_) {
    coreColumns_ = std::max(coreColumns_, package.coreCount);
  }
  for (uint32_t p = 0; p < packages_.size(); ++p) {
    for (const bool logical : {false, true}) {
      if (logical && !packages_[p].smtActive) continue;
      UsageBarRow& row = rows_.emplace_back();
      row.label = QStringLiteral(" CPU %1 (%2)")
                      .arg(p)
                      .arg(logical ? QStringLiteral("Logical") : QStringLiteral("Physical"));
      row.package = p;
      row.logical = logical;
      row.cells.resize(1 + coreColumns_);
      row.cells[0].present = true;
      for (uint32_t c = 0; c < packages_[p].coreCount; ++c) {
        row.cells[1 + c].present = true;
        row.cells[1 + c].colour = static_cast<int>((c + 1) % kUsageBarColours.size());
      }
    }
  }
}

void UsageBars::Update(const std::vector<PackageMetrics>& metrics) {
  for (UsageBarRow& row : rows_) {
    const MonitorPackage& package = packages_[row.package];
    const std::vector<ThreadMetrics>& threads = metrics[row.package].threads;
    double sum = 0.0;
    for (uint32_t c = 0; c < package.coreCount; ++c) {
      const uint32_t thread = ThreadOfCore(package, c, row.logical ? 1 : 0);
      if (thread >= threads.size()) continue;  // a core whose second thread is offline
      const double usage = RoundedUsage(threads[thread].usage);
      SetBar(row.cells[1 + c], usage);
      sum += usage;  // not capped: an implausible reading still weighs in the average
    }
    if (package.coreCount > 0) SetBar(row.cells[0], sum / package.coreCount);
  }
}

}  // namespace calyra
