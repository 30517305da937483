// The console run's fixed texts: the settings block, the clock line, test start lines.
#include "cli/RunText.h"

#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr uint64_t kSecondsPerHour = 3600;
constexpr uint64_t kSecondsPerMinute = 60;
constexpr uint64_t kHoursPerDay = 24;

// Indexed by test number; entry 0 is an empty line, so test 0 announces nothing.
constexpr const char* kCpuStartedLines[] = {
    "",
    "TDP Test started.\n",
    "Core Power Level Test started.\n",
    "Core AVX Test started.\n",
    "PMAX Test started.\n",
    "PMAX.App Test started.\n",
};
constexpr const char* kMemStartedLines[] = {
    "",
    "Memory Read Test started.\n",
    "Memory Write Test started.\n",
    "Memory Read/Write Test started.\n",
};

// N comes from the array itself, so a new entry widens the accepted range; any number at or past N
// gives "".
template <size_t N>
std::string LineOf(const char* const (&lines)[N], uint32_t test) {
  return test < N ? lines[test] : "";
}

std::string MaskLine(const char* format, uint64_t mask) {
  // %llx expects unsigned long long, which uint64_t need not be, hence the cast.
  return FormatText(format, static_cast<unsigned long long>(mask));
}

}  // namespace

std::string SettingsBlock(const CommandLineSettings& settings) {
  std::string text = "Current settings:\n";
  // The enumerations are cast to int to match %d.
  text += FormatText("       CPU Test Selected = %d\n", static_cast<int>(settings.cpuTest));
  text += FormatText("       MEM Test Selected = %d\n", static_cast<int>(settings.memTest));
  text += MaskLine("                CPU Mask = 0x%llx\n", settings.cpuPackageMask);
  // One line per entry of the thread masks, in vector order.
  for (const uint64_t mask : settings.cpuThreadMasks) {
    text += MaskLine("    CPU Core/Thread Mask = 0x%llx\n", mask);
  }
  text += MaskLine("                MEM Mask = 0x%llx\n", settings.memPackageMask);
  for (const uint64_t mask : settings.memCoreMasks) {
    text += MaskLine("    MEM Core/Thread Mask = 0x%llx\n", mask);
  }
  // Only the core power level test uses the configured level; every other CPU test reports
  // "<Fixed>".
  if (settings.cpuTest == cpu_test::kCorePowerLevel) {
    text +=
        FormatText("              Core Power = %d\n", static_cast<int>(settings.corePowerLevel));
  } else {
    text += "              Core Power = <Fixed>\n";
  }
  text += FormatText("            Memory Power = %d\n", static_cast<int>(settings.memPowerLevel));
  text +=
      FormatText("  Memory Read/Write Type = %d\n", static_cast<int>(settings.memReadWriteType));
  text += FormatText("        Memory Data Type = %d\n", static_cast<int>(settings.memDataType));
  text += FormatText("            Pmax Version = %d\n", static_cast<int>(settings.pmaxVersion));
  text += FormatText("                Run Time = %d (sec)\n", settings.runTimeSec);
  // The logging lines appear only when a log path was given.
  if (!settings.logPath.empty()) {
    text += FormatText("                Log Path = %s\n", settings.logPath.c_str());
    text += FormatText("               Log Level = %d\n", static_cast<int>(settings.logLevel));
  }
  // The extra newline leaves the empty line that ends the block.
  return text + "\n";
}

std::string ClockLine(uint64_t seconds) {
  // Ends in "\r" without a newline, so each call overwrites the last on a terminal. Example: 90061
  // seconds is 25 h 1 min 1 s and prints "1:01:01".
  return FormatText("Time Elapsed: %u:%02u:%02u \r",
                    static_cast<unsigned>(seconds / kSecondsPerHour % kHoursPerDay),
                    static_cast<unsigned>(seconds / kSecondsPerMinute % kSecondsPerMinute),
                    static_cast<unsigned>(seconds % kSecondsPerMinute));
}

std::string CpuTestStartedLine(uint32_t test) { return LineOf(kCpuStartedLines, test); }

std::string MemTestStartedLine(uint32_t test) { return LineOf(kMemStartedLines, test); }

}  // namespace calyra
