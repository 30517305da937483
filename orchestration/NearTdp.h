// The near-TDP voltage ramp and its reset, in the windowed and the console style.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
// Told the package and the step before each step's mailbox writes.
using RampProgress = std::function<void(uint32_t package, int step)>;

struct NearTdpHooks {
  StopRequested stopRequested = {};
  RampProgress progress = {};
};

// The offsets a ramp has written and not yet taken back: for each package it wrote to, the
// offset the package held before and the last step written. The ramp and the reset that reads it
// must not run at the same time; their caller serialises them.
class NearTdpOffsets {
 public:
  struct Package {
    uint32_t before = 0;
    uint32_t last = 0;
  };

  bool Empty() const { return packages_.empty(); }
  // The first call for a package keeps `before`; later calls only move the last step.
  void Wrote(uint32_t package, uint32_t before, uint32_t step);
  // Hands every package over and forgets them.
  std::map<uint32_t, Package> Take();

 private:
  std::map<uint32_t, Package> packages_;
};

// Raises the voltage offset of every selected package in steps until the package draws 97 % of
// package 0's TDP (or the offset reaches 200 mV), then reports offset and power. The caller has
// decided that the ramp applies (option on, TDP test, sample part for the console). Every package
// it writes to is recorded in `written`. A stop ends the ramp before its next mailbox write,
// reports the step reached and starts no further package.
void NearTdpRamp(const TestMachine& machine, const std::vector<bool>& selected,
                 const NearTdpStyle& style, LogTarget& log, const Sleeper& sleep,
                 NearTdpOffsets& written, const NearTdpHooks& hooks = {});

// Gives every package in `written` its offset from before the ramp back, says so in `log`, and
// empties `written`; a package the ramp never wrote to is left as it is.
void NearTdpReset(const TestMachine& machine, NearTdpOffsets& written, const Sleeper& sleep,
                  LogTarget& log);

}  // namespace calyra
