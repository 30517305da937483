// Reading each package's identification, limits and turbo ratios into Summary rows.
#include "views/summary/SummaryRows.h"

#include "orchestration/SystemModel.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr double kHzPerMHz = 1e6;
// Memory amounts arrive in MB: 16384 MB prints as 16 GB.
constexpr double kMBPerGB = 1024.0;
// The turbo ratio table holds eight active-core counts per register.
constexpr uint32_t kActiveCoresPerTurboGroup = 8;
// Turbo ratios count in steps of the 100 MHz bus clock.
constexpr double kMHzPerTurboRatio = 100.0;

const char* EnabledText(bool enabled) { return enabled ? "Enabled" : "Disabled"; }

// A brand string made only of blanks yields an empty name instead of calling substr with npos.
std::string WithoutLeadingBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

SummaryGroup PackageGroup(SystemModel& model, uint32_t package) {
  CPU& cpu = model.cpu(package);
  const uint32_t cores = cpu.PackageCoreCount();
  SummaryGroup group{FormatText("CPU %d", static_cast<int>(package)), {}};
  std::vector<SummaryRow>& rows = group.rows;
  rows.push_back({"CPU Name", WithoutLeadingBlanks(cpu.BrandString())});
  rows.push_back({"CPUID", FormatText("0x%08X", cpu.ProcessorSignature())});
  rows.push_back({"BIOS Patch ID", FormatText("0x%08X", cpu.microcodeRevision())});
  // Frequencies are divided down from Hz: 3.6e9 Hz prints as 3600 MHz.
  rows.push_back({"Base Frequency", FormatText("%.0f MHz", cpu.baseFrequency() / kHzPerMHz)});
  rows.push_back({"Minimum Frequency", FormatText("%.0f MHz", cpu.minFrequency() / kHzPerMHz)});
  rows.push_back(
      {"Maximum Frequency", FormatText("%.0f MHz", cpu.maxTurboFrequency() / kHzPerMHz)});
  rows.push_back({"Platform ID", FormatText("%d", static_cast<int>(cpu.platformId()))});
  // Prints 1 for a production part and 0 for a sample part, the reverse of the flag read.
  rows.push_back({"Production Part", FormatText("%d", cpu.isSamplePart() ? 0 : 1)});
  rows.push_back({"Number of Physical Cores", FormatText("%u", cores)});
  rows.push_back({"Number of Logical Cores", FormatText("%u", cpu.LogicalProcessorCount())});
  // Shown as the core count times the value of L2CacheKB, e.g. 8 x 1280 KB.
  rows.push_back({"L2 Cache", FormatText("%u x %u KB", cores, cpu.L2CacheKB())});
  rows.push_back({"L3 Cache", FormatText("%u KB", cpu.L3CacheKB())});
  rows.push_back({"Cothreading", EnabledText(cpu.SmtIsActive())});
  rows.push_back({"Upclock", EnabledText(cpu.isTurboEnabled(0))});
  rows.push_back({"TDP Power", FormatText("%.0f W", cpu.thermalDesignPower())});
  rows.push_back({"Power Limit (PL1)", FormatText("%.0f W", cpu.powerLimit1())});
  rows.push_back({"Power Limit (PL2)", FormatText("%.0f W", cpu.powerLimit2())});
  rows.push_back({"Tprochot", FormatText("%u C", cpu.prochotTemperature())});
  rows.push_back({"TCC Offset", FormatText("%u", cpu.tccOffset())});
  rows.push_back({"T-Control", FormatText("%u", cpu.tControl())});
  // A caption row with no value that heads the per-count turbo rows below it.
  rows.push_back({"Max Turbo", ""});
  for (uint32_t n = 1; n <= cores; ++n) {
    // Active counts 1 to 8 read register group 0 and 9 to 16 group 1, so a 10-core package reads
    // group 1 for its last two rows.
    const uint32_t turboGroup = (n - 1) / kActiveCoresPerTurboGroup;
    // Each ratio is scaled by the 100 MHz step: a ratio of 45 prints as 4500 MHz.
    rows.push_back({FormatText("    %u %s Active", n, n == 1 ? "Core" : "Cores"),
                    FormatText("%.0f MHz", cpu.turboRatio(turboGroup, n) * kMHzPerTurboRatio)});
  }
  return group;
}

SummaryGroup MemoryGroup(SystemModel& model) {
  // The memory group reads only package 0's memory information, whatever the package count.
  PackageMemoryInfo& first = model.memoryInfo(0);
  return {"Memory",
          {{"Total System Memory", FormatText("%.0f GB", first.totalMemory() / kMBPerGB)},
           {"Free System Memory", FormatText("%.1f GB", first.freeMemory() / kMBPerGB)}}};
}

}  // namespace

std::vector<SummaryGroup> BuildSummary(SystemModel& model) {
  std::vector<SummaryGroup> groups;
  // Package groups come first in package order, so group row p of the model is package p and the
  // memory group is last.
  for (uint32_t p = 0; p < model.packageCount(); ++p) groups.push_back(PackageGroup(model, p));
  groups.push_back(MemoryGroup(model));
  return groups;
}

}  // namespace calyra
