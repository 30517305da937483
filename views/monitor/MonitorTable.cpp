// Rows of the Monitor's value grid, built and refreshed without widgets.
#include "views/monitor/MonitorTable.h"

#include <algorithm>

#include "hardware/MEM.h"
#include "views/UsageRule.h"
#include "views/monitor/CellText.h"

namespace calyra {
namespace {

// Converts the sampler's hertz readings for display, e.g. 2.4e9 Hz is shown as 2400.0.
constexpr double kHzPerMHz = 1e6;

unsigned AsUnsigned(int32_t value) { return static_cast<unsigned>(value); }

}  // namespace

// memorySources_ gets one empty list per package before any AddDimmRow pushes into it. Groups are
// added in the order CPU 0, MEM 0, CPU 1, MEM 1 and so on, and Refresh depends on that order. Tool
// tips are set in a second pass, after every row exists.
MonitorTable::MonitorTable(std::vector<MonitorPackage> packages)
    : packages_(std::move(packages)), memorySources_(packages_.size()) {
  for (uint32_t p = 0; p < packages_.size(); ++p) {
    AddCpuGroup(p);
    AddMemGroup(p);
  }
  for (uint32_t p = 0; p < packages_.size(); ++p) {
    SetCpuToolTips(p);
    SetMemoryToolTips(p);
  }
}

// A row's id is its index in rows_, and rowInParent is its position among its siblings. For
// example, the first call with parent -1 returns 0 with rowInParent 0. rows_ can reallocate here,
// so callers must not hold a MonitorRow reference across this call.
int MonitorTable::AddRow(int parent, bool group, const QString& label, int tag) {
  const int id = static_cast<int>(rows_.size());
  MonitorRow& row = rows_.emplace_back();
  row.group = group;
  row.tag = tag;
  row.parent = parent;
  row.cells[kLabelColumn].text = label;
  row.cells[kLabelColumn].toolTip = label;
  std::vector<int>& siblings = parent < 0 ? topLevel_ : rows_[parent].children;
  row.rowInParent = static_cast<int>(siblings.size());
  siblings.push_back(id);
  return id;
}

void MonitorTable::AddCpuGroup(uint32_t package) {
  const MonitorPackage& shape = packages_[package];
  // The group and all its thread rows share one tag; for package 1 that tag is 201.
  const int tag = kCpuTagBase + static_cast<int>(package);
  const int group = AddRow(-1, true, CellText("CPU %d", static_cast<int>(package)), tag);
  cpuGroups_.push_back(group);
  for (uint32_t t = 0; t < shape.logicalCount; ++t) {
    // If places is shorter than logicalCount, thread t is labelled as core t, thread 0.
    const ThreadPlace place = t < shape.places.size() ? shape.places[t] : ThreadPlace{t, 0};
    const auto core = static_cast<int>(place.core);
    AddRow(group, false,
           shape.smtActive ? CellText("Core %d/Thread %d", core, static_cast<int>(place.thread))
                           : CellText("Core %d", core),
           tag);
  }
}

// shownChannel only changes the label. The real controller, channel and slot go into the
// MemorySource, and Temperature later looks them up there.
void MonitorTable::AddDimmRow(uint32_t package, int parent, uint32_t controller, uint32_t channel,
                              uint32_t slot, uint32_t shownChannel) {
  const int row = AddRow(parent, false, CellText("Channel %u/DIMM %u", shownChannel, slot),
                         kMemTagBase + static_cast<int>(package));
  memorySources_[package].push_back({row, false, 0, controller, channel, slot});
}

void MonitorTable::AddMemGroup(uint32_t package) {
  const int tag = kMemTagBase + static_cast<int>(package);
  const int group = AddRow(-1, true, CellText("MEM %d", static_cast<int>(package)), tag);
  memGroups_.push_back(group);
  const MEM* mem = packages_[package].mem;
  // A package without a memory model keeps an empty MEM group and records no sources.
  if (mem == nullptr) return;
  // Negative counts from the memory model are clamped to zero, so the loops below do not run.
  const auto channels = static_cast<uint32_t>(std::max(mem->channelsPerController, 0));
  const auto slotCount = static_cast<uint32_t>(std::max(mem->dimmsPerChannel, 0));
  // Returns false for any index outside the controller, channel or DIMM lists instead of reading
  // past them, and true only for a populated slot.
  auto populated = [&](uint32_t controller, uint32_t channel, uint32_t slot) {
    if (controller >= mem->controllers.size()) return false;
    const std::vector<MemoryChannel>& list = mem->controllers[controller].channels;
    return channel < list.size() && slot < list[channel].dimms.size() &&
           list[channel].dimms[slot].populated;
  };

  if (!packages_[package].memoryBuffers) {
    const auto controllers = static_cast<uint32_t>(std::max(mem->controllerCount, 0));
    // Only controllers that are both within controllerCount and inside mem->controllers are
    // visited. For example, controller 1, channel 0 is labelled Channel 2.
    for (uint32_t i = 0; i < controllers && i < mem->controllers.size(); ++i) {
      if (!mem->controllers[i].present) continue;
      for (uint32_t j = 0; j < channels; ++j) {
        for (uint32_t k = 0; k < slotCount; ++k) {
          // Channels of the second controller are numbered on from the first's.
          if (populated(i, j, k)) AddDimmRow(package, group, i, j, k, i == 0 ? j : j + 2);
        }
      }
    }
    return;
  }

  const auto buffers = static_cast<uint32_t>(std::max(mem->bufferCount, 0));
  const auto links = static_cast<uint32_t>(std::max(mem->linksPerBuffer, 0));
  for (uint32_t m = 0; m < buffers && m < mem->buffers.size(); ++m) {
    const MemoryBuffer& buffer = mem->buffers[m];
    if (!buffer.present) continue;
    // A buffer row is itself a group row nested under the MEM group, carrying the same tag. Its
    // source is pushed before its DIMMs, which keeps memorySources_ in row order.
    const int bufferRow = AddRow(group, true, CellText("MXB %u", m), tag);
    memorySources_[package].push_back({bufferRow, true, m, 0, 0, 0});
    const auto controller = static_cast<uint32_t>(buffer.controller);
    // Slots form the outer loop and links the inner one, so a buffer's DIMM rows are ordered by
    // slot and then by link. The label uses the link's channel number as it is.
    for (uint32_t d = 0; d < slotCount; ++d) {
      for (uint32_t k = 0; k < links && k < buffer.links.size(); ++k) {
        const auto channel = static_cast<uint32_t>(buffer.links[k].number);
        if (populated(controller, channel, d)) {
          AddDimmRow(package, bufferRow, controller, channel, d, channel);
        }
      }
    }
  }
}

void MonitorTable::SetCpuToolTips(uint32_t package) {
  static constexpr const char* kGroupTips[kMonitorColumnCount] = {
      nullptr,
      "Average Frequency (MHz)",
      "Uncore Frequency (MHz)",
      "Average Usage (%)",
      "Package Temperature (C)",
      "Package DTS",
      "Voltage (V)",
      "Power (W)",
      "bit[0]=Thermal Throttle, bit[1]=PROCHOT, bit[2]=Critical Temperature",
      "Thermal Margin",
      "Thermal Alert"};
  static constexpr const char* kThreadTips[kMonitorColumnCount] = {nullptr,
                                                                   "Frequency (MHz)",
                                                                   nullptr,
                                                                   "Usage (%)",
                                                                   "Temperature (C)",
                                                                   "DTS",
                                                                   nullptr,
                                                                   nullptr,
                                                                   kGroupTips[kThermalStatusColumn],
                                                                   nullptr,
                                                                   kGroupTips[kAlertColumn]};
  MonitorRow& group = rows_[cpuGroups_[package]];
  // Starts past the label column, whose tool tip AddRow already set to the label, so the null
  // kGroupTips[0] is never read.
  for (int column = kFrequencyColumn; column < kMonitorColumnCount; ++column) {
    group.cells[column].toolTip = QString::fromLatin1(kGroupTips[column]);
  }
  for (const int id : group.children) {
    for (int column = kFrequencyColumn; column < kMonitorColumnCount; ++column) {
      // Where kThreadTips holds null, the thread row's cell keeps an empty tool tip.
      if (kThreadTips[column] != nullptr) {
        rows_[id].cells[column].toolTip = QString::fromLatin1(kThreadTips[column]);
      }
    }
  }
}

void MonitorTable::SetMemoryToolTips(uint32_t package) {
  const MEM* mem = packages_[package].mem;
  // A package with no DIMMs, or with no memory model, gets no memory tool tips.
  if (mem == nullptr || mem->dimmCount <= 0) return;
  MonitorRow& group = rows_[memGroups_[package]];
  group.cells[kPowerColumn].toolTip = QStringLiteral("Total DIMM(s) Power");
  group.cells[kTemperatureColumn].toolTip = QStringLiteral("Average DIMM(s) Temperature");
  for (const MemorySource& source : memorySources_[package]) {
    rows_[source.row].cells[kTemperatureColumn].toolTip =
        source.isBuffer ? QStringLiteral("MXB Temperature (C)")
                        : QStringLiteral("DIMM Temperature (C)");
  }
}

// Picks out groups by tag while walking topLevel_ in order, which relies on the constructor's
// alternating order. With two packages the tags come up as 200, 300, 201, 301. A package is
// sampled when its group is reached, whether or not the group is expanded.
void MonitorTable::Refresh(MonitorSampling& sampling) {
  const uint32_t packages = sampling.PackageCount();
  uint32_t cpuGroupsMet = 0;
  uint32_t memGroupsMet = 0;
  for (const int id : topLevel_) {
    const int tag = rows_[id].tag;
    if (cpuGroupsMet < packages && tag == kCpuTagBase + static_cast<int>(cpuGroupsMet)) {
      sampling.SamplePackage(cpuGroupsMet);
      UpdateCpuGroup(cpuGroupsMet, sampling.Metrics(cpuGroupsMet), sampling.UncoreHz(cpuGroupsMet),
                     sampling.ThermalMargin(cpuGroupsMet));
      ++cpuGroupsMet;
    } else if (memGroupsMet < packages && tag == kMemTagBase + static_cast<int>(memGroupsMet)) {
      sampling.SampleMemory(memGroupsMet);
      UpdateMemGroup(memGroupsMet, sampling.Memory(memGroupsMet));
      ++memGroupsMet;
    }
  }
}

void MonitorTable::UpdateCpuGroup(uint32_t package, const PackageMetrics& metrics, double uncoreHz,
                                  double thermalMargin) {
  MonitorRow& group = rows_[cpuGroups_[package]];
  const int32_t status = metrics.ThermalStatusCode();
  // The highest thread frequency, whatever the tool tip says.
  group.cells[kFrequencyColumn].text = CellText("%4.1f", metrics.maxFrequency / kHzPerMHz);
  group.cells[kUncoreColumn].text = CellText("%4.1f", uncoreHz / kHzPerMHz);
  group.cells[kUsageColumn].text = CellText("%.1f", ShownUsage(metrics.averageUsage));
  group.cells[kTemperatureColumn].text = CellText("%u", AsUnsigned(metrics.packageTemperature));
  group.cells[kDtsColumn].text = CellText("%u", AsUnsigned(metrics.packageReadout));
  group.cells[kVoltageColumn].text = CellText("%.3f", metrics.voltage);
  group.cells[kPowerColumn].text = CellText("%.1f", metrics.powerTrack.rate);
  group.cells[kThermalStatusColumn].text = CellText("%u", AsUnsigned(status));
  group.cells[kThermalMarginColumn].text = CellText("%.3f", thermalMargin);
  // The group shows the alert image whenever any thermal status bit is set.
  group.cells[kAlertColumn].image = status != 0 ? kAlertImage : kNoImage;
  // A collapsed group updates only its summary row, and its thread rows keep the text from the
  // last expanded tick.
  if (!group.expanded) return;

  const std::vector<ThreadPlace>& places = packages_[package].places;
  for (const int id : group.children) {
    // Thread rows were added in processor order, so rowInParent is the package-local thread index.
    const auto t = static_cast<size_t>(rows_[id].rowInParent);
    // Core-wide values come from threads[c], the entry whose index equals the core number. For
    // example, thread 5 on core 2 reads its temperature and flags from threads[2]. If places has
    // no entry, the thread index is used instead.
    const size_t c = t < places.size() ? places[t].core : t;
    // Stops at the first row whose thread or core index has no metrics, so later rows keep their
    // old text.
    if (t >= metrics.threads.size() || c >= metrics.threads.size()) break;
    const ThreadMetrics& thread = metrics.threads[t];
    const ThreadMetrics& core = metrics.threads[c];
    // Packs the flags in the same bit order as the group's status, e.g. thermal throttle plus
    // PROCHOT gives 1 + 2 = 3.
    const int32_t coreStatus = core.thermalFlag + 2 * core.prochotFlag + 4 * core.criticalFlag;
    std::array<MonitorCell, kMonitorColumnCount>& cells = rows_[id].cells;
    cells[kFrequencyColumn].text = CellText("%.1f", thread.frequency / kHzPerMHz);
    cells[kUsageColumn].text = CellText("%.1f", ShownUsage(thread.usage));
    cells[kTemperatureColumn].text = CellText("%u", AsUnsigned(core.coreTemperature));
    cells[kTemperatureColumn].red = coreStatus != 0;
    cells[kDtsColumn].text = CellText("%u", AsUnsigned(core.coreReadout));
    cells[kThermalStatusColumn].text = CellText("%u", AsUnsigned(coreStatus));
    cells[kAlertColumn].image = coreStatus != 0 ? kAlertImage : kNoImage;
  }
}

// Only called for recorded sources, and those exist only when the package has a MEM. A buffer
// reports link 0's temperature, or 0 when it has no links.
int32_t MonitorTable::Temperature(uint32_t package, const MemorySource& source) const {
  const MEM& mem = *packages_[package].mem;
  if (source.isBuffer) {
    const std::vector<BufferLink>& links = mem.buffers[source.buffer].links;
    return links.empty() ? 0 : links[0].temperature;
  }
  return mem.controllers[source.controller].channels[source.channel].dimms[source.slot].temperature;
}

void MonitorTable::UpdateMemGroup(uint32_t package, const MemoryMetrics& metrics) {
  MonitorRow& group = rows_[memGroups_[package]];
  // Starts at 0 and skips buffer rows, so a package without DIMM rows shows 0.
  int32_t highest = 0;
  for (const MemorySource& source : memorySources_[package]) {
    if (!source.isBuffer) highest = std::max(highest, Temperature(package, source));
  }
  group.cells[kPowerColumn].text = CellText("%.1f", metrics.dramPowerTrack.rate);
  // The highest DIMM temperature, whatever the tool tip says.
  group.cells[kTemperatureColumn].text = CellText("%u", AsUnsigned(highest));
  if (!group.expanded) return;
  // Buffer rows and their DIMMs are refreshed whether or not the buffer row is expanded.
  for (const MemorySource& source : memorySources_[package]) {
    // Every source row is rewritten on each tick while the MEM group is expanded, including rows
    // under a collapsed buffer row.
    rows_[source.row].cells[kTemperatureColumn].text =
        CellText("%u", AsUnsigned(Temperature(package, source)));
  }
}

}  // namespace calyra
