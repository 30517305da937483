// Building the processor and memory log rows and their columns, without widgets.
#include "views/datalog/DataLogRows.h"

#include <algorithm>

#include "hardware/MEM.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

// Frequencies arrive in Hz; dividing by this gives MHz, so 3.6e9 Hz prints as "3600.0" with
// "%4.1f".
constexpr double kHzPerMHz = 1e6;
// Controller 0 numbers its channels from 0, every other controller from 2.
constexpr uint32_t kOtherControllerChannelBase = 2;

// Every row starts with its time stamp and the package it belongs to.
constexpr size_t kTimeColumn = 0;
constexpr size_t kPackageColumn = 1;

// The values start at 2, after the time and package columns, and follow the order of
// kCpuLogColumns: kCore is CORE at index 2 and kThermalMargin is THERMAL MARGIN at index 12.
enum CpuColumn {
  kCore = 2,
  kThread,
  kFrequency,
  kUncoreFrequency,
  kUsage,
  kTemperature,
  kDts,
  kVoltage,
  kPower,
  kThermalStatus,
  kThermalMargin
};

// Follows the order of kMemLogColumns, from MXB at index 2 to POWER (W) at index 6.
enum MemColumn { kMxb = 2, kChannel, kDimm, kMemTemperature, kMemPower };

// Formats the value cast to unsigned with "%u".
std::string Unsigned(int32_t value) { return FormatText("%u", static_cast<unsigned>(value)); }
std::string Unsigned(uint32_t value) { return FormatText("%u", value); }

// Every other cell starts empty. The model treats empty cells as not written, and the HTML writer
// shows them as "-".
LogRow NewRow(size_t columns, const std::string& stamp, uint32_t package) {
  LogRow row(columns);
  row[kTimeColumn] = stamp;
  row[kPackageColumn] = Unsigned(package);
  return row;
}

// The hottest populated DIMM of the package, 0 when none is populated.
int32_t HottestDimm(const MEM& mem) {
  // Starting at 0 means an empty package reports 0 and a reading below 0 never wins.
  int32_t hottest = 0;
  for (const MemoryController& controller : mem.controllers) {
    for (const MemoryChannel& channel : controller.channels) {
      for (const DimmSlot& dimm : channel.dimms) {
        if (dimm.populated) hottest = std::max(hottest, dimm.temperature);
      }
    }
  }
  return hottest;
}

// The MXB cell is left empty here, and buffered rows fill it afterwards.
LogRow DimmRow(const std::string& stamp, uint32_t package, uint32_t channel, uint32_t slot,
               int32_t temperature) {
  LogRow row = NewRow(kMemLogColumns.size(), stamp, package);
  row[kChannel] = Unsigned(channel);
  row[kDimm] = Unsigned(slot);
  row[kMemTemperature] = Unsigned(temperature);
  return row;
}

// Works in two passes: first one MXB row per present buffer that has links, showing the first
// link's temperature, then the DIMM rows behind each buffer. A buffer whose controller index is
// out of range gets an MXB row but no DIMM rows.
void AppendBufferedDimmRows(const std::string& stamp, uint32_t package, const MEM& mem,
                            std::vector<LogRow>& rows) {
  for (uint32_t m = 0; m < mem.buffers.size(); ++m) {
    const MemoryBuffer& buffer = mem.buffers[m];
    if (!buffer.present || buffer.links.empty()) continue;
    LogRow row = NewRow(kMemLogColumns.size(), stamp, package);
    row[kMxb] = Unsigned(m);
    row[kMemTemperature] = Unsigned(buffer.links[0].temperature);
    rows.push_back(std::move(row));
  }
  for (uint32_t m = 0; m < mem.buffers.size(); ++m) {
    const MemoryBuffer& buffer = mem.buffers[m];
    const auto controllerIndex = static_cast<size_t>(buffer.controller);
    if (!buffer.present || controllerIndex >= mem.controllers.size()) continue;
    const MemoryController& controller = mem.controllers[controllerIndex];
    // The slot loop sits outside the link loop, so rows come out slot by slot. Links to channels 0
    // and 1 with two slots each give (0,0), (1,0), (0,1), (1,1). The channel shown is the link
    // number itself.
    for (uint32_t d = 0; d < static_cast<uint32_t>(mem.dimmsPerChannel); ++d) {
      for (const BufferLink& link : buffer.links) {
        const auto channel = static_cast<size_t>(link.number);
        if (channel >= controller.channels.size() || d >= controller.channels[channel].dimms.size())
          continue;
        const DimmSlot& dimm = controller.channels[channel].dimms[d];
        if (!dimm.populated) continue;
        LogRow row =
            DimmRow(stamp, package, static_cast<uint32_t>(link.number), d, dimm.temperature);
        row[kMxb] = Unsigned(m);
        rows.push_back(std::move(row));
      }
    }
  }
}

void AppendControllerDimmRows(const std::string& stamp, uint32_t package, const MEM& mem,
                              std::vector<LogRow>& rows) {
  for (uint32_t i = 0; i < mem.controllers.size(); ++i) {
    const MemoryController& controller = mem.controllers[i];
    if (!controller.present) continue;
    for (uint32_t j = 0; j < controller.channels.size(); ++j) {
      // Controller 1's channel 0 is shown as channel 2, and every controller after the first uses
      // that same base.
      const uint32_t channel = i == 0 ? j : j + kOtherControllerChannelBase;
      const std::vector<DimmSlot>& dimms = controller.channels[j].dimms;
      for (uint32_t k = 0; k < dimms.size(); ++k) {
        if (dimms[k].populated)
          rows.push_back(DimmRow(stamp, package, channel, k, dimms[k].temperature));
      }
    }
  }
}

}  // namespace

// Any kind other than kCpuLogKind gets the memory columns.
std::vector<LogColumn> LogColumns(int kind) {
  if (kind == kCpuLogKind) return {kCpuLogColumns.begin(), kCpuLogColumns.end()};
  return {kMemLogColumns.begin(), kMemLogColumns.end()};
}

void AppendCpuRows(const std::string& stamp, uint32_t package, const PackageMetrics& metrics,
                   const PackageReadings& readings, bool detailed, std::vector<LogRow>& rows) {
  // The package row leaves CORE and THREAD empty and shows the highest frequency among the
  // package's threads.
  LogRow row = NewRow(kCpuLogColumns.size(), stamp, package);
  row[kFrequency] = FormatText("%4.1f", metrics.maxFrequency / kHzPerMHz);
  row[kUncoreFrequency] = FormatText("%4.1f", readings.uncoreHz / kHzPerMHz);
  row[kUsage] = FormatText("%.1f", metrics.averageUsage);
  row[kTemperature] = Unsigned(metrics.packageTemperature);
  row[kDts] = Unsigned(metrics.packageReadout);
  row[kVoltage] = FormatText("%.3f", metrics.voltage);
  row[kPower] = FormatText("%.1f", metrics.powerTrack.rate);
  row[kThermalStatus] = Unsigned(metrics.ThermalStatusCode());
  row[kThermalMargin] = FormatText("%.3f", readings.thermalMargin);
  rows.push_back(std::move(row));
  if (!detailed) return;
  for (uint32_t t = 0; t < metrics.threads.size(); ++t) {
    // Without a recorded place, a default place is built from `t`. The loop stops at the first
    // processor whose core index lies outside `threads`.
    const ThreadPlace place = t < readings.places.size() ? readings.places[t] : ThreadPlace{t, 0};
    if (place.core >= metrics.threads.size()) break;
    const ThreadMetrics& thread = metrics.threads[t];
    // Temperature, DTS and thermal status come from the entry at the core's index, so every thread
    // of a core shows the same values.
    const ThreadMetrics& core = metrics.threads[place.core];
    LogRow threadRow = NewRow(kCpuLogColumns.size(), stamp, package);
    threadRow[kCore] = Unsigned(place.core);
    threadRow[kThread] = Unsigned(place.thread);
    threadRow[kFrequency] = FormatText("%4.1f", thread.frequency / kHzPerMHz);
    threadRow[kUsage] = FormatText("%.2f", thread.usage);
    threadRow[kTemperature] = Unsigned(core.coreTemperature);
    threadRow[kDts] = Unsigned(core.coreReadout);
    // Packs the flags as bits. Thermal and critical set together give 1 + 4 = 5.
    threadRow[kThermalStatus] =
        Unsigned(core.thermalFlag + 2 * core.prochotFlag + 4 * core.criticalFlag);
    rows.push_back(std::move(threadRow));
  }
}

void AppendMemRows(const std::string& stamp, uint32_t package, const MEM& mem,
                   const MemoryMetrics& metrics, bool hasBuffers, bool detailed,
                   std::vector<LogRow>& rows) {
  // The package row holds only the hottest DIMM and the DRAM power rate. MXB, CHANNEL and DIMM
  // stay empty.
  LogRow row = NewRow(kMemLogColumns.size(), stamp, package);
  row[kMemTemperature] = Unsigned(HottestDimm(mem));
  row[kMemPower] = FormatText("%.1f", metrics.dramPowerTrack.rate);
  rows.push_back(std::move(row));
  if (!detailed) return;
  if (hasBuffers) {
    AppendBufferedDimmRows(stamp, package, mem, rows);
  } else {
    AppendControllerDimmRows(stamp, package, mem, rows);
  }
}

}  // namespace calyra
