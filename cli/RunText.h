// The console run's fixed texts: settings block, elapsed-time line and test start lines.
#pragma once

#include <cstdint>
#include <string>

namespace calyra {

struct CommandLineSettings;

// The console run's fixed texts.

// "Current settings:" and one line per setting (masks of every package), ending in an empty line.
std::string SettingsBlock(const CommandLineSettings& settings);

// "Time Elapsed: h:mm:ss \r" for `seconds` into the run, hours modulo 24.
std::string ClockLine(uint64_t seconds);

// The line a test thread starts with; empty for a number that names no test.
std::string CpuTestStartedLine(uint32_t test);
std::string MemTestStartedLine(uint32_t test);

}  // namespace calyra
