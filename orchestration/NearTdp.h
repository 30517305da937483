// The near-TDP voltage ramp and its reset, in the windowed and the console style.
#pragma once

#include <functional>
#include <vector>

#include "orchestration/TestMachine.h"

namespace calyra {

class LogTarget;

// How the ramp runs: the windowed program starts at 2 mV and sleeps after each read-back, the
// console tool starts at 10 mV, sleeps before it, and ends each report with an empty line.
struct NearTdpStyle {
  int firstStep;
  bool sleepBeforeReadBack;
  bool blankLineAfterReport;
};
inline constexpr NearTdpStyle kWindowedNearTdp{2, false, false};
inline constexpr NearTdpStyle kCommandLineNearTdp{10, true, true};

using Sleeper = std::function<void(int milliseconds)>;
// Asked before every step of the ramp; true ends the ramp there.
using StopRequested = std::function<bool()>;

// Raises the voltage offset of every selected package in steps until the package draws 97 % of
// package 0's TDP (or the offset reaches 200 mV), then reports offset and power. The caller has
// decided that the ramp applies (option on, TDP test, sample part for the console). A stop ends
// the ramp before its next mailbox write, with no report and no further package.
void NearTdpRamp(const TestMachine& machine, const std::vector<bool>& selected,
                 const NearTdpStyle& style, LogTarget& log, const Sleeper& sleep,
                 const StopRequested& stopRequested = {});

// Writes the offset back to one step on every package.
void NearTdpReset(const TestMachine& machine, const Sleeper& sleep);

}  // namespace calyra
